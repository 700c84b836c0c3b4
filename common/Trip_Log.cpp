// The trip-log line and the shared file names (see Trip_Log.h).
#include "Trip_Log.h"

#include <cstdio>
#include <cstring>

#include "Text.h"

namespace transit {

std::string format_Trip_Line(const Converted_Data& record) {
  char time[13];
  std::memcpy(time, record.time, 12);
  // Ends the text even when the record's own 13th byte is not zero, so "%s" cannot run on.
  time[12] = '\0';
  // As a text, a zero letter leaves its column empty instead of putting a zero byte in the line.
  const char letter[2] = {record.transportation, '\0'};
  char buffer[kMax_Trip_Line];
  int length = std::snprintf(buffer, sizeof buffer, "%s%c%s%c%d%c%d%c%c%c%d \r\n", time, ',', letter, ',',
                             record.on_Board, ',', record.fee, ',', record.Terminal_ID[0], '_', record.count);
  if (length < 0) return std::string();
  // Built from the length, not up to a terminator, so a zero Terminal_ID byte and what follows it
  // stay in the line.
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string dated_File_Name(const char* prefix, std::string_view date) {
  std::size_t length = 0;
  while (length < date.size() && length < 8 && date[length] != '\0') ++length;
  std::string name(prefix);
  name.append(date.substr(0, length));
  name.append(kLog_Suffix);
  return name;
}

std::string daily_Log_Name(std::string_view date) { return dated_File_Name(kDaily_Log_Prefix, date); }

bool is_System_File_Name(std::string_view name) {
  for (const char* fixed : {kCard_Log, kClock_File, kOK_Marker, kServer_Lock, kTag_Journal}) {
    if (name == fixed) return true;
  }
  // A journal the recovery kept aside, for the operator to compare.
  std::string_view kept = kKept_Journal_Prefix;
  // At least one digit must follow the prefix: "Card_Data.journal.kept.12" matches, the bare
  // prefix does not.
  if (name.size() > kept.size() && name.starts_with(kept) &&
      name.find_first_not_of("0123456789", kept.size()) == std::string_view::npos) {
    return true;
  }
  std::string_view suffix = kLog_Suffix;
  for (std::string_view prefix : {kDaily_Log_Prefix, kBus_Settlement_Prefix, kMetro_Settlement_Prefix}) {
    // The exact length, 14 + 8 + 4 = 26 for a daily log, leaves just eight characters between
    // prefix and suffix, which the digit test then covers.
    if (name.size() == prefix.size() + 8 + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
        starts_With_Digits(name.substr(prefix.size()), 8)) {
      return true;
    }
  }
  return false;
}

}  // namespace transit
