// The two record stacks (see Stack.h).
#include "Stack.h"

#include <type_traits>

namespace {

// Nodes of both kinds handed out by a push and not yet given back, for
// leak checks.
std::size_t nodes_Out = 0;

// This overload pair hides that the payload field is called cd in one node type and ed in the
// other, so the templates below need only one body.
CDPTR record_Of(const cd_node& node) { return node.cd; }
EDPTR record_Of(const ed_node& node) { return node.ed; }

// The operand of decltype is never evaluated, so the null top of Stack{} is not dereferenced; only
// the overload's return type is used.
template <typename Stack>
using Record_Of = decltype(record_Of(*Stack{}.top));

// The cd_ and ed_ operations differ only in their types; each is one of
// these templates.

template <typename Stack>
void init_Stack(Stack* sptr) {
  // Nodes still linked from top are not freed here, so a filled stack has to be emptied first or
  // its nodes stay counted in nodes_Out.
  sptr->count = 0;
  sptr->top = nullptr;
}

template <typename Stack>
void push_Record(Stack* sptr, Record_Of<Stack> record) {
  using Node = std::remove_pointer_t<decltype(sptr->top)>;
  // If new throws, top has not been assigned and neither counter has moved.
  sptr->top = new Node{record, sptr->top};
  ++nodes_Out;
  ++sptr->count;
}

template <typename Stack>
Record_Of<Stack> pop_Record(Stack* sptr, std::FILE* out) {
  if (sptr->count <= 0) {
    std::fputs(kEmpty_Stack_Line, out);
    return nullptr;
  }
  auto* node = sptr->top;
  // Record and next are copied out before the delete, since the node cannot be read afterwards.
  Record_Of<Stack> record = record_Of(*node);
  sptr->top = node->next;
  --sptr->count;
  delete node;
  --nodes_Out;
  return record;
}

template <typename Stack>
Record_Of<Stack> top_Record(Stack* sptr, std::FILE* out) {
  if (sptr->count <= 0) {
    std::fputs(kEmpty_Stack_Line, out);
    return nullptr;
  }
  return record_Of(*sptr->top);
}

template <typename Stack>
void free_Stack(Stack* sptr) {
  // The walk follows the links rather than count, and top moves on before its old node is deleted.
  while (sptr->top != nullptr) {
    auto* node = sptr->top;
    sptr->top = node->next;
    --sptr->count;
    delete node;
    --nodes_Out;
  }
  delete sptr;
}

}  // namespace

void cd_init(cdstack* sptr) { init_Stack(sptr); }
void ed_init(edstack* sptr) { init_Stack(sptr); }

void cd_push(cdstack* sptr, CDPTR cd) { push_Record(sptr, cd); }
void ed_push(edstack* sptr, EDPTR ed) { push_Record(sptr, ed); }

CDPTR cd_pop(cdstack* sptr, std::FILE* out) { return pop_Record(sptr, out); }
EDPTR ed_pop(edstack* sptr, std::FILE* out) { return pop_Record(sptr, out); }

CDPTR cd_getTop(cdstack* sptr, std::FILE* out) { return top_Record(sptr, out); }
EDPTR ed_getTop(edstack* sptr, std::FILE* out) { return top_Record(sptr, out); }

int cd_getCount(cdstack* sptr) { return sptr->count; }
int ed_getCount(edstack* sptr) { return sptr->count; }

int cd_isEmpty(cdstack* sptr) { return sptr->count == 0 ? 1 : 0; }
int ed_isEmpty(edstack* sptr) { return sptr->count == 0 ? 1 : 0; }

void cd_free_stack(cdstack* sptr) { free_Stack(sptr); }
void ed_free_stack(edstack* sptr) { free_Stack(sptr); }

// Two cd_push calls and one ed_push give 3; a cd_pop then gives 2, and popping an empty stack
// changes nothing.
std::size_t stack_Nodes_In_Use() { return nodes_Out; }
