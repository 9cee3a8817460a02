// Heap allocations per lookup, as the stand-in counts them on the calling thread (strings and
// every operator new): the library's call against the bare sequence on the same component.
// Both include what the component allocates (the object, a string answer). What the library
// adds on top is three per GetProperty call, each one its rules ask for: the ProgID string
// that CreateObject takes, the member-name string that InvokeByName takes, and the copy of the
// name in the argument array. A change that allocates more (or finds a way to allocate less)
// shows here first.
#include <cstdint>
#include <ostream>

#include "tests/support/bare_sequence.h"
#include "lookup/connection_property.h"
#include "tests/fault_sweep/sweep_fixture.h"

namespace fault_sweep {
namespace {

using namespace lookup_cases;
using tarvolin::query::DescribeVariant;

struct AllocationRow {
  const LookupCase* lookup;
  std::uint64_t library;
  std::uint64_t bare;
};

// Rows print as their case's label, in test names and failures.
void PrintTo(const AllocationRow& row, std::ostream* out) { *out << row.lookup->label; }

const AllocationRow kRows[] = {
    // ProgID, object, name, member, argument copy, answer | object, name, answer
    {&kStringAnswer, 6, 3},
    // ProgID, object, name, member, argument copy, default | object, name, default
    {&kEmptyAnswer, 6, 3},
    // ProgID, object, "SubID", member, argument copy, SubID | object, "SubID", SubID
    {&kLogStatusDecided, 6, 3},
    // as for the empty answer: the failed call leaves the default to copy
    {&kFailingCall, 6, 3},
    // ProgID, default | default
    {&kNotRegistered, 2, 1},
    // the SubID call as above, then name, member, argument copy (the answer is an integer)
    {&kLogStatusUndecided, 9, 4},
};

using LookUpFunction = VARIANT (*)(const char* name, const VARIANT& defaultValue);

class AllocationsPerCallTest : public LookupCaseTest<AllocationRow> {
 protected:
  // Allocations of one call, after checking its answer and releasing it.
  std::uint64_t CountOne(LookUpFunction lookUp) {
    const std::uint64_t before = standin::AllocationCount();
    VARIANT answer = lookUp(Case().name, defaultValue_);
    const std::uint64_t made = standin::AllocationCount() - before;
    EXPECT_TRUE(IsExpected(answer, Case().answer))
        << DescribeVariant(answer) << ", not " << Case().answer;
    VariantClear(&answer);
    return made;
  }
};

TEST_P(AllocationsPerCallTest, LibraryAndBareSequence) {
  const AllocationRow& expected = GetParam();
  for (int call = 1; call <= 2; ++call) {  // the second call must not find anything kept
    SCOPED_TRACE(call);
    EXPECT_EQ(CountOne([](const char* name, const VARIANT& defaultValue) {
                return GetConnectionProperty(name, defaultValue);
              }),
              expected.library);
    EXPECT_EQ(CountOne(&bare::LookUp), expected.bare);
  }
}

INSTANTIATE_TEST_SUITE_P(Lookups, AllocationsPerCallTest, testing::ValuesIn(kRows),
                         RowName<AllocationRow>);

}  // namespace
}  // namespace fault_sweep
