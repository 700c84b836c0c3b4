// What the settlement server tells of itself with --help (and, on a wrong
// argument, on standard error).
#pragma once

#include "Program_Arguments.h"

// Two fields: the program's name, then the whole usage text, whose adjacent literals the compiler
// joins into one string. A comma between two of them would start another field, and a literal
// without its \n would run into the next line. The text is fixed and nothing here ties it to the
// server's behaviour, so a change to an exit status, a file name, a signal or an option has to be
// made here as well. Being inline, it is one object however many sources include the header.
inline constexpr transit::Program_Text kServer_Program{
    "settlement_server",
    "Usage: settlement_server [-h | --help | --version]\n"
    "\n"
    "The settlement server of the transit fare simulation. About once a second\n"
    "it reads the simulated clock; at 00:00 it splits the previous day's fares\n"
    "between the bus company and the metro company and writes one settlement\n"
    "file for each. It ends, with exit status 0, when Clock.txt is missing, and\n"
    "on SIGINT, SIGTERM or SIGHUP by the signal, OK.txt removed. On an error\n"
    "it cannot go on from (no memory left) it removes OK.txt, writes\n"
    "\"SERVER STOPPED : <why>\" and ends with status 3. Another server already\n"
    "running in the directory: status 1.\n"
    "\n"
    "It works on the files of the directory it is started in:\n"
    "  Clock.txt                       read: the simulated time, YYYYMMDDHHMM\n"
    "  Terminal_Data_YYYYMMDD.txt      read: the previous day's log of tags\n"
    "  OK.txt                          written, empty, after every pass: the\n"
    "                                  marker the terminal needs to record a tag\n"
    "                                  (\"a server is running here\")\n"
    "  Settled_Bus_Fee_YYYYMMDD.txt    written: the bus company's settlement\n"
    "  Settled_Metro_Fee_YYYYMMDD.txt  written: the metro company's settlement\n"
    "  .settlement_server.lock         locked while it runs (with a socket name\n"
    "                                  of its own): one server per directory\n"
    "\n"
    "It takes no other arguments and reads no environment.\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n"};
