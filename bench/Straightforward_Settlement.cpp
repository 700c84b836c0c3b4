// The settlement as one would first write it (see Straightforward_Settlement.h).
#include "Straightforward_Settlement.h"

#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

// One parsed log line; Terminal_ID holds a single character and its terminator.
struct Line_Record {
  char time[13];
  char transportation;
  int on_Board;
  int fee;
  char Terminal_ID[2];
  int count;
};

struct Tag_Record {
  char time[13];
  char transportation;
  int on_Board;
  int fee;
};

struct Node {
  void* item;
  Node* next;
};

// The count decides whether the stack is empty. Nodes belong to the stack, while the items stay
// the caller's to free.
struct Stack {
  int count;
  Node* top;
};

Stack* new_Stack() {
  Stack* stack = static_cast<Stack*>(std::malloc(sizeof(Stack)));
  stack->count = 0;
  stack->top = nullptr;
  return stack;
}

void push(Stack* stack, void* item) {
  Node* node = static_cast<Node*>(std::malloc(sizeof(Node)));
  node->item = item;
  node->next = stack->top;
  stack->top = node;
  stack->count++;
}

// Frees the node but not the item, which passes to the caller; an empty stack gives nullptr.
void* pop(Stack* stack) {
  if (stack->count <= 0) return nullptr;
  Node* node = stack->top;
  void* item = node->item;
  stack->top = node->next;
  stack->count--;
  std::free(node);
  return item;
}

// Pushes records in file order, so the last line of the log ends up on top. A log that cannot be
// opened gives an empty stack.
Stack* load_Lines(const char* log_Path, std::FILE* out) {
  Stack* lines = new_Stack();
  std::fputs("Data Interface\n", out);
  std::FILE* log = std::fopen(log_Path, "r");
  if (log == nullptr) return lines;
  char buffer[100];
  while (std::fgets(buffer, sizeof buffer, log) != nullptr) {
    char* date = std::strtok(buffer, ",");
    char* transportation = std::strtok(nullptr, ",");
    char* on_Board = std::strtok(nullptr, ",");
    char* fee = std::strtok(nullptr, ",");
    // The delimiter changes to an underscore here: "0_1 \r\n" gives terminal "0", then count "1
    // \r\n", which atoi reads as 1.
    char* terminal = std::strtok(nullptr, "_");
    char* count = std::strtok(nullptr, ",");
    // Once strtok runs out it keeps returning null, so testing the last field covers the earlier
    // ones before they are dereferenced.
    if (count == nullptr) continue;
    Line_Record* record = static_cast<Line_Record*>(std::malloc(sizeof(Line_Record)));
    std::strncpy(record->time, date, 12);
    record->time[12] = '\0';
    record->transportation = transportation[0];
    record->on_Board = std::atoi(on_Board);
    record->fee = std::atoi(fee);
    record->Terminal_ID[0] = terminal[0];
    record->Terminal_ID[1] = '\0';
    record->count = std::atoi(count);
    push(lines, record);
  }
  std::fclose(log);
  return lines;
}

// Moving the records from one stack to another reverses them again, so the first line of the log
// is on top and the settlement pops tags in file order.
Stack* load_Tags(const char* log_Path, std::FILE* out) {
  Stack* tags = new_Stack();
  Stack* lines = load_Lines(log_Path, out);
  while (lines->count > 0) {
    Line_Record* line = static_cast<Line_Record*>(pop(lines));
    Tag_Record* tag = static_cast<Tag_Record*>(std::malloc(sizeof(Tag_Record)));
    std::memcpy(tag->time, line->time, 13);
    tag->transportation = line->transportation;
    tag->on_Board = line->on_Board;
    tag->fee = line->fee;
    push(tags, tag);
    std::free(line);
  }
  std::free(lines);
  return tags;
}

// An amount under any other letter is dropped.
void credit(Plain_Totals& totals, char letter, std::int64_t amount) {
  if (letter == 'M') totals.metro += amount;
  if (letter == 'B') totals.bus += amount;
}

// Tags arrive in file order and each overwrites the one before, so the last one noted for a
// company remains. Copying 13 bytes includes the terminator.
void note_Time(Plain_Totals& totals, const Tag_Record* tag) {
  if (tag->transportation == 'M') std::strncpy(totals.time_Metro, tag->time, 13);
  if (tag->transportation == 'B') std::strncpy(totals.time_Bus, tag->time, 13);
}

// A boarding with no fee still weighs 1050 in the apportioning; the paid total z takes the fee as
// logged.
int priced(int fee) { return fee != 0 ? fee : 1050; }

// Closes the pending journey: an odd top tag first (credited directly, or
// made a single entry), then pairs; the paid total is shared out in
// proportion to the entries' weights.
void close_Journey(Stack* pending, Plain_Totals& totals, bool odd_Credited_Directly) {
  int n = pending->count;
  if (n == 0) return;
  // One entry per pair and one for an odd tag: five tags need 3.
  std::size_t room = static_cast<std::size_t>(n / 2 + 1);
  int* sumed_x = static_cast<int*>(std::malloc(room * sizeof(int)));
  char* temp_trans = static_cast<char*>(std::malloc(room));
  std::size_t entries = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;
  if (n % 2 != 0) {
    Tag_Record* top = static_cast<Tag_Record*>(pop(pending));
    if (odd_Credited_Directly) {
      credit(totals, top->transportation, top->fee);
    } else {
      sumed_x[entries] = priced(top->fee);
      temp_trans[entries] = top->transportation;
      z += top->fee;
      y += sumed_x[entries];
      ++entries;
    }
    std::free(top);
  }
  // The newest tag pops first, so each pair is a later tag and the one before it, and the later
  // tag's letter gets the share.
  while (pending->count > 0) {
    Tag_Record* later = static_cast<Tag_Record*>(pop(pending));
    Tag_Record* earlier = static_cast<Tag_Record*>(pop(pending));
    sumed_x[entries] = later->fee + priced(earlier->fee);
    temp_trans[entries] = later->transportation;
    z += later->fee + earlier->fee;
    y += sumed_x[entries];
    ++entries;
    std::free(later);
    std::free(earlier);
  }
  // Bus 1050 and 0, then metro 0 and 300, give weights 1350 (M) and 1050 (B), y = 2400 and z =
  // 1350. Metro gets 1350 * 1350 / 2400 = 759 and bus 590, as the division truncates. The 64-bit z
  // widens the product, and y > 0 guards the division.
  for (std::size_t i = 0; i < entries && y > 0; ++i) credit(totals, temp_trans[i], sumed_x[i] * z / y);
  std::free(sumed_x);
  std::free(temp_trans);
}

// The file's line has no line feed, unlike the console's. If the file cannot be opened, the
// console has already had its copy.
void write_Company(const char* path, const char* settle_Line, std::int64_t total, const char* last_Tag, char letter,
                   std::FILE* out) {
  std::fputs(settle_Line, out);
  std::fprintf(out, "%lld,%s,%c\n", static_cast<long long>(total), last_Tag, letter);
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%lld,%s,%c", static_cast<long long>(total), last_Tag, letter);
  std::fclose(file);
}

}  // namespace

Plain_Totals straightforward_Settlement(const char* log_Path, const char* bus_Path, const char* metro_Path,
                                        std::FILE* out) {
  Plain_Totals totals;
  std::fputs("SSP\n", out);
  Stack* tags = load_Tags(log_Path, out);
  Stack* pending = new_Stack();
  while (tags->count > 0) {
    Tag_Record* tag = static_cast<Tag_Record*>(pop(tags));
    bool company = tag->transportation == 'M' || tag->transportation == 'B';
    if (tag->on_Board == 0 && company) {
      note_Time(totals, tag);
      push(pending, tag);
    } else if (tag->on_Board == 1 && tag->fee < 1050 && company) {
      note_Time(totals, tag);
      push(pending, tag);
    } else if (tag->on_Board == 1 && tag->fee == 1050) {
      close_Journey(pending, totals, true);
      note_Time(totals, tag);
      push(pending, tag);
    } else if (tag->on_Board == 1 && tag->fee > 1050) {
      if (pending->count % 2 != 0) close_Journey(pending, totals, false);
      note_Time(totals, tag);
      push(pending, tag);
    } else {
      std::free(tag);
    }
    // No later boarding will close the last journey, so it is closed here, even when the last tag
    // itself was discarded.
    if (tags->count == 0) close_Journey(pending, totals, false);
  }
  // Both stacks are empty by now, the tags having been freed on discard or in close_Journey, so
  // just the two headers remain.
  std::free(tags);
  std::free(pending);
  write_Company(bus_Path, "Now Settle(Bus)\n", totals.bus, totals.time_Bus, 'B', out);
  write_Company(metro_Path, "Now Settle(Metro)\n", totals.metro, totals.time_Metro, 'M', out);
  return totals;
}

}  // namespace bench
