// What becomes of a tag once its fare is known: the refusal thresholds,
// the display, the settlement readiness gate and the two trip-log writers.
//
// Console seam: every function that writes the console takes the stream it
// uses; the program passes stdout.
#pragma once

#include <cstdio>

#include "Terminal_Records.h"
#include "Trip_Log.h"

// One command to the display. The display tells the commands apart by the
// identity of the constant `command` points to.
struct HardWare_Signal {
  const char* command;
  int fee;
  int remaining;
};

extern const char* const kCommand_Wait;
extern const char* const kCommand_Correct;
extern const char* const kCommand_Warning;

void Controller(Fare_Result result, std::FILE* out = stdout);
void Wait(Fare_Result result, std::FILE* out = stdout);
void Print_Result(Fare_Result result, std::FILE* out = stdout);
void Print_Warning(Fare_Result result, std::FILE* out = stdout);
void HardWare_Interface(HardWare_Signal signal, std::FILE* out = stdout);

// Returns only when OK.txt is present; otherwise shows the warning box on
// `out` and ends the program with exit status 0.
void Check_Settlement(Fare_Result result, std::FILE* out = stdout);
int Settlement_Interface(int present, std::FILE* out = stdout);

void Check_Card(Fare_Result result, std::FILE* out = stdout);
void Terminal_Record(Fare_Result result, std::FILE* out = stdout);
void Card_Data_Interface(Converted_Data record, std::FILE* out = stdout);
void Terminal_Data_Interface(Converted_Data record, std::FILE* out = stdout);
