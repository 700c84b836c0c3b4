// Two last-in-first-out stacks of record pointers, one for the trip-log
// records (cd_) and one for the extracted tags (ed_). The unit never looks
// inside a record: it knows CD and ED only as declared types.
//
// Ownership: the code that uses a stack obtains its header with `new` and
// calls cd_init / ed_init before anything else; cd_free_stack /
// ed_free_stack release it again. Nodes belong to their stack: each push
// takes exactly one node, each successful pop gives exactly one back.
// Records never belong to a stack: push stores the caller's pointer, pop
// hands it back, and freeing a stack leaves the records it still holds
// untouched.
//
// Console seam: pop and getTop write their one message to the stream they
// are handed; the program passes stdout.
#pragma once

#include <cstddef>
#include <cstdio>

struct Converted_Data;
struct Extracted_Data;
typedef struct Converted_Data CD, *CDPTR;
typedef struct Extracted_Data ED, *EDPTR;

typedef struct cd_node {
  CDPTR cd;              // the record this node holds
  struct cd_node* next;  // the node below, null for the bottom node
} cdnode, *cdnptr;

typedef struct ed_node {
  EDPTR ed;
  struct ed_node* next;
} ednode, *ednptr;

typedef struct cd_stack {
  int count;   // number of nodes reachable from top
  cdnptr top;  // most recently pushed node, null when empty
} cdstack;

typedef struct ed_stack {
  int count;
  ednptr top;
} edstack;

// The line pop and getTop write, line feed included, when the stack is empty.
inline constexpr const char* kEmpty_Stack_Line = "No item exists in this stack.\n";

// Makes `sptr` an empty stack, whatever it held before.
void cd_init(cdstack* sptr);
void ed_init(edstack* sptr);

// Puts `cd` (stored unchanged, null included) on top. Takes one node; when
// the system has no memory left it throws std::bad_alloc and the stack is
// unchanged.
void cd_push(cdstack* sptr, CDPTR cd);
void ed_push(edstack* sptr, EDPTR ed);

// Takes the top node off and returns its record, which the caller owns from
// then on. On an empty stack writes kEmpty_Stack_Line to `out` and returns
// null, stack unchanged.
CDPTR cd_pop(cdstack* sptr, std::FILE* out = stdout);
EDPTR ed_pop(edstack* sptr, std::FILE* out = stdout);

// The top node's record, stack unchanged. On an empty stack writes
// kEmpty_Stack_Line to `out` and returns null.
CDPTR cd_getTop(cdstack* sptr, std::FILE* out = stdout);
EDPTR ed_getTop(edstack* sptr, std::FILE* out = stdout);

// The number of records on the stack.
int cd_getCount(cdstack* sptr);
int ed_getCount(edstack* sptr);

// 1 when the stack holds no record, else 0.
int cd_isEmpty(cdstack* sptr);
int ed_isEmpty(edstack* sptr);

// Gives back every node, discarding the records' pointers without
// releasing the records, then deletes the header. Prints nothing.
void cd_free_stack(cdstack* sptr);
void ed_free_stack(edstack* sptr);

// Number of stack nodes of both kinds currently in use, for leak checks.
std::size_t stack_Nodes_In_Use();
