// The two record stacks: order, counts, tops and the empty stack's
// message.
#include "Stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Settlement_Records.h"
#include "Test_Support.h"
#include "Trip_Log.h"

namespace {

using test_support::Captured_Stream;

// Records are only pointed to; the stack never reads them.
Converted_Data r1{}, r2{}, r3{};

TEST(Cd_Stack, FreshStackIsEmptyAndPopsNothingWithTheMessage) {
  Captured_Stream out;
  // The count is wrong and top points at a record that is no node, so if cd_init left either as it
  // was, the checks below would fail or follow a bad pointer.
  cdstack* stack = new cdstack{-5, reinterpret_cast<cdnptr>(&r1)};  // earlier content is ignored
  cd_init(stack);
  EXPECT_EQ(cd_isEmpty(stack), 1);
  EXPECT_EQ(cd_getCount(stack), 0);
  EXPECT_EQ(cd_pop(stack, out.get()), nullptr);
  EXPECT_EQ(out.text(), "No item exists in this stack.\n");
  EXPECT_EQ(cd_getTop(stack, out.get()), nullptr);
  // The captured text adds up over calls, so the second copy of the message comes from cd_getTop.
  EXPECT_EQ(out.text(), "No item exists in this stack.\nNo item exists in this stack.\n");
  EXPECT_EQ(cd_isEmpty(stack), 1);
  EXPECT_EQ(cd_getCount(stack), 0);
  EXPECT_EQ(stack->top, nullptr);
  cd_free_stack(stack);
  EXPECT_EQ(stack_Nodes_In_Use(), 0u);
}

TEST(Cd_Stack, PopsInReverseOrderCountingDownAndTakesOneNodePerRecord) {
  Captured_Stream out;
  cdstack* stack = new cdstack;
  cd_init(stack);
  for (CDPTR record : {&r1, &r2, &r3}) cd_push(stack, record);
  EXPECT_EQ(cd_getCount(stack), 3);
  EXPECT_EQ(cd_isEmpty(stack), 0);
  EXPECT_EQ(stack_Nodes_In_Use(), 3u);
  const CDPTR expected[] = {&r3, &r2, &r1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cd_pop(stack, out.get()), expected[i]);
    EXPECT_EQ(cd_getCount(stack), 2 - i);
    // Each pop gives its node back at once rather than when the stack is freed: after the first
    // pop, with i at 0, two are in use.
    EXPECT_EQ(stack_Nodes_In_Use(), static_cast<std::size_t>(2 - i));
  }
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(cd_pop(stack, out.get()), nullptr);
  EXPECT_EQ(out.text(), "No item exists in this stack.\n");
  EXPECT_EQ(cd_getCount(stack), 0);
  cd_free_stack(stack);
}

TEST(Cd_Stack, GetTopLeavesTheStackAsItIs) {
  Captured_Stream out;
  cdstack* stack = new cdstack;
  cd_init(stack);
  cd_push(stack, &r1);
  cd_push(stack, &r2);
  EXPECT_EQ(cd_getTop(stack, out.get()), &r2);
  EXPECT_EQ(cd_getTop(stack, out.get()), &r2);
  EXPECT_EQ(cd_getCount(stack), 2);
  EXPECT_EQ(out.text(), "");
  cd_free_stack(stack);
}

// Popping the first stack yields r3, r2, r1, which leaves r1 on top of the second.
TEST(Cd_Stack, MovingOntoASecondStackRestoresThePushOrder) {
  cdstack* first = new cdstack;
  cdstack* second = new cdstack;
  cd_init(first);
  cd_init(second);
  for (CDPTR record : {&r1, &r2, &r3}) cd_push(first, record);
  while (cd_isEmpty(first) == 0) cd_push(second, cd_pop(first));
  EXPECT_EQ(cd_pop(second), &r1);
  EXPECT_EQ(cd_pop(second), &r2);
  EXPECT_EQ(cd_pop(second), &r3);
  cd_free_stack(first);
  cd_free_stack(second);
}

TEST(Cd_Stack, NullRecordIsStoredAndPoppedWithoutTheMessage) {
  Captured_Stream out;
  cdstack* stack = new cdstack;
  cd_init(stack);
  cd_push(stack, &r1);
  cd_push(stack, nullptr);
  EXPECT_EQ(cd_getCount(stack), 2);
  // A null result alone does not mean that the stack is empty. The missing message and the count
  // of 2 show that a null was stored, so callers should test cd_isEmpty to end a loop.
  EXPECT_EQ(cd_getTop(stack, out.get()), nullptr);
  EXPECT_EQ(cd_pop(stack, out.get()), nullptr);
  EXPECT_EQ(cd_getCount(stack), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(cd_pop(stack, out.get()), &r1);
  cd_free_stack(stack);
}

TEST(Cd_Stack, FreeGivesBackEveryNodeAndLeavesTheRecordsAlone) {
  Captured_Stream out;
  cdstack* empty = new cdstack;
  cd_init(empty);
  cd_free_stack(empty);
  EXPECT_EQ(stack_Nodes_In_Use(), 0u);

  // Records on the heap: freeing the stack must neither release nor touch
  // them (the sanitizer build reports a release; the bytes show a write).
  CDPTR records[3];
  for (CDPTR& record : records) {
    record = new Converted_Data{};
    std::strcpy(record->time, "201412120830");
    record->fee = 1050;
  }
  cdstack* stack = new cdstack;
  cd_init(stack);
  for (CDPTR record : records) cd_push(stack, record);
  cd_free_stack(stack);
  EXPECT_EQ(stack_Nodes_In_Use(), 0u);
  for (CDPTR record : records) {
    EXPECT_STREQ(record->time, "201412120830");
    EXPECT_EQ(record->fee, 1050);
    delete record;
  }
}

// The ed_ half is the same code for another type; one pass through every
// operation shows that it is wired to its own nodes and the console seam.
TEST(Ed_Stack, EveryOperation) {
  Captured_Stream out;
  Extracted_Data e1{}, e2{};
  edstack* stack = new edstack;
  ed_init(stack);
  EXPECT_EQ(ed_isEmpty(stack), 1);
  EXPECT_EQ(ed_getTop(stack, out.get()), nullptr);
  ed_push(stack, &e1);
  ed_push(stack, &e2);
  EXPECT_EQ(ed_getCount(stack), 2);
  EXPECT_EQ(ed_isEmpty(stack), 0);
  EXPECT_EQ(ed_getTop(stack, out.get()), &e2);
  EXPECT_EQ(ed_pop(stack, out.get()), &e2);
  EXPECT_EQ(ed_pop(stack, out.get()), &e1);
  EXPECT_EQ(ed_pop(stack, out.get()), nullptr);
  // One message comes from ed_getTop on the fresh stack and one from the third pop.
  EXPECT_EQ(out.text(), "No item exists in this stack.\nNo item exists in this stack.\n");
  // One node is left on the stack so that ed_free_stack has something to give back.
  ed_push(stack, &e1);
  ed_free_stack(stack);
  EXPECT_EQ(stack_Nodes_In_Use(), 0u);
}

// Nodes given back are handed out again: a long run of pushes and pops
// keeps working across the pool's chunks and its return to empty.
TEST(Cd_Stack, ManyRecordsAcrossPoolChunks) {
  cdstack* stack = new cdstack;
  cd_init(stack);
  constexpr int kRecords = 300000;
  for (int round = 0; round < 2; ++round) {
    // The pointers are made up from the numbers 1 to 300000 and must not be dereferenced. Adding 1
    // keeps null out, so a pop that fails with null cannot pass for a record.
    for (int i = 0; i < kRecords; ++i) cd_push(stack, reinterpret_cast<CDPTR>(static_cast<std::uintptr_t>(i + 1)));
    EXPECT_EQ(cd_getCount(stack), kRecords);
    // The comparisons are gathered into one flag, so a fault gives one failure instead of up to
    // 300000.
    bool in_Order = true;
    for (int i = kRecords; i > 0; --i)
      in_Order &= cd_pop(stack) == reinterpret_cast<CDPTR>(static_cast<std::uintptr_t>(i));
    EXPECT_TRUE(in_Order);
    // The first round ends with no node in use, so the second starts from a pool that has returned
    // to empty.
    EXPECT_EQ(stack_Nodes_In_Use(), 0u);
  }
  cd_free_stack(stack);
}

}  // namespace
