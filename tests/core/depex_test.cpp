// Dependency expressions compiled by the image library: values, the lazy lookup order of
// AND and OR (every LocatePpi call is recorded), malformed programs, the 256-entry stack,
// the section length bound, and PeimReady.
#include <gtest/gtest.h>

#include "core/depex.h"
#include "core/ppi_database.h"
#include "tests/core/guard_page.h"
#include "tests/support/core_fixture.h"
#include "tools/fwimage/lib/depex.h"
#include "tools/fwimage/lib/ffs.h"
#include "tools/fwimage/lib/section.h"

using coretest::TestGuid;
using namespace fwimage;

namespace {

// Installed: I and J. Absent: X and Y.
constexpr uint32_t I = 1, J = 2, X = 3, Y = 4;

std::vector<uint32_t> lookups;

EFI_STATUS EFIAPI CountingLocate(const EFI_PEI_SERVICES** ps, const EFI_GUID* g, UINTN n, EFI_PEI_PPI_DESCRIPTOR** d,
                                 VOID** p) {
  lookups.push_back(g->Data1);
  return LocatePpi(ps, g, n, d, p);
}

std::string G(uint32_t n) { return FormatGuid(TestGuid(n)); }

class DepexTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    static const EFI_GUID gi = TestGuid(I), gj = TestGuid(J);
    static const EFI_PEI_PPI_DESCRIPTOR installed[] = {
        {EFI_PEI_PPI_DESCRIPTOR_PPI, &gi, nullptr},
        {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gj, nullptr}};
    ASSERT_EQ(InstallPpi(PS(), installed), EFI_SUCCESS);
    P()->ServicesTable.LocatePpi = CountingLocate;
    lookups.clear();
  }
  bool Eval(const Bytes& program) {
    GuardedBytes at(program);  // a read past the program faults
    lookups.clear();
    return EvaluateDepex(PS(), at.data(), (UINT32)at.size());
  }
};

TEST_F(DepexTest, ValuesAndTheLazyLookupOrder) {
  struct Case {
    std::string text;
    bool value;
    std::vector<uint32_t> lookups;
  } cases[] = {
      {"TRUE END", true, {}},
      {"FALSE END", false, {}},
      {"PUSH " + G(I) + " END", true, {I}},
      {"PUSH " + G(I) + " NOT END", false, {I}},
      {"PUSH " + G(X) + " NOT END", true, {X}},
      // AND resolves its right operand first and the left one only when still needed.
      {"PUSH " + G(I) + " PUSH " + G(X) + " AND END", false, {X}},
      {"PUSH " + G(X) + " PUSH " + G(I) + " AND END", false, {I, X}},
      {"PUSH " + G(I) + " PUSH " + G(J) + " AND END", true, {J, I}},
      // OR leaves the left operand alone when the right one is TRUE.
      {"PUSH " + G(I) + " PUSH " + G(J) + " OR END", true, {J}},
      {"PUSH " + G(I) + " PUSH " + G(X) + " OR END", true, {X, I}},
      {"PUSH " + G(X) + " PUSH " + G(Y) + " OR END", false, {Y, X}},
      {"FALSE PUSH " + G(I) + " OR END", true, {I}},
      // The left operand of a TRUE AND stays unresolved until NOT needs it.
      {"PUSH " + G(X) + " PUSH " + G(I) + " AND NOT END", true, {I, X}},
      {"PUSH " + G(X) + " NOT PUSH " + G(Y) + " NOT AND END", true, {X, Y}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(CompileDepex(c.text)), c.value) << c.text;
    EXPECT_EQ(lookups, c.lookups) << c.text;
  }
}

TEST_F(DepexTest, MalformedProgramsAreFalse) {
  const Bytes guid = GuidBytes(TestGuid(I));
  auto with = [&](std::initializer_list<uint8_t> head, bool addGuid, std::initializer_list<uint8_t> tail) {
    Bytes b(head);
    if (addGuid) b.insert(b.end(), guid.begin(), guid.end());
    b.insert(b.end(), tail);
    return b;
  };
  struct Case {
    const char* what;
    Bytes program;
  } cases[] = {
      {"END alone", {EFI_DEP_END}},
      {"two operands at END", {EFI_DEP_TRUE, EFI_DEP_TRUE, EFI_DEP_END}},
      {"AND underflow", {EFI_DEP_TRUE, EFI_DEP_AND, EFI_DEP_END}},
      {"OR on nothing", {EFI_DEP_OR, EFI_DEP_TRUE, EFI_DEP_END}},
      {"NOT on nothing", {EFI_DEP_NOT, EFI_DEP_TRUE, EFI_DEP_END}},
      {"BEFORE", with({EFI_DEP_BEFORE}, true, {EFI_DEP_TRUE, EFI_DEP_END})},
      {"AFTER", with({EFI_DEP_AFTER}, true, {EFI_DEP_TRUE, EFI_DEP_END})},
      {"SOR", with({EFI_DEP_SOR, EFI_DEP_PUSH}, true, {EFI_DEP_END})},
      {"undefined opcode", {EFI_DEP_TRUE, 0x0A, EFI_DEP_END}},
      {"opcode 0xFF", {EFI_DEP_TRUE, 0xFF, EFI_DEP_END}},
      {"no END", {EFI_DEP_TRUE}},
      {"no END after a lookup", with({EFI_DEP_PUSH}, true, {})},
      {"PUSH cut short", {EFI_DEP_PUSH, 1, 2, 3}},
      {"empty", {}},
  };
  for (const Case& c : cases) EXPECT_FALSE(Eval(c.program)) << c.what;
  EXPECT_FALSE(EvaluateDepex(PS(), nullptr, 4));
  // The length is the bound, whatever follows in memory.
  const uint8_t trueEnd[] = {EFI_DEP_TRUE, EFI_DEP_END};
  EXPECT_TRUE(EvaluateDepex(PS(), trueEnd, 2));
  EXPECT_FALSE(EvaluateDepex(PS(), trueEnd, 1));
}

TEST_F(DepexTest, TheStackHolds256Operands) {
  for (bool guids : {false, true}) {
    for (int n : {256, 257}) {
      std::string text;
      for (int i = 0; i < n; i++) text += guids ? "PUSH " + G(I) + " " : "TRUE ";
      for (int i = 1; i < n; i++) text += "AND ";
      text += "END";
      EXPECT_EQ(Eval(CompileDepex(text)), n == 256) << n << (guids ? " pushes" : " TRUEs");
      // The 257th push fails before any operator asks for a value.
      if (guids) EXPECT_EQ(lookups.size(), n == 256 ? 256u : 0u);
    }
  }
}

class PeimReadyTest : public DepexTest {
 protected:
  EFI_PEI_FILE_HANDLE Peim(const std::vector<Bytes>& sections) {
    FileSpec spec;
    spec.name = TestGuid(0x9E);
    spec.type = EFI_FV_FILETYPE_PEIM;
    spec.data = SectionStream(sections);
    file = std::make_unique<GuardedBytes>(BuildFile(spec, true));
    return file->data();
  }
  std::unique_ptr<GuardedBytes> file;
};

TEST_F(PeimReadyTest, EvaluatesTheDependencySectionUnlessTheAprioriFilePlacedThePeim) {
  const Bytes pe = Pe32Section(Bytes(16, 0xCC));
  EXPECT_TRUE(PeimReady(P(), Peim({pe}), 0));  // no dependency section
  EFI_PEI_FILE_HANDLE waits = Peim({DepexSectionFromText("PUSH " + G(X) + " END"), pe});
  EXPECT_FALSE(PeimReady(P(), waits, 0));
  P()->LeadingAprioriCount = 2;
  EXPECT_TRUE(PeimReady(P(), waits, 1));
  EXPECT_FALSE(PeimReady(P(), waits, 2));
  static const EFI_GUID gx = TestGuid(X);
  static const EFI_PEI_PPI_DESCRIPTOR x = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gx,
                                           nullptr};
  ASSERT_EQ(InstallPpi(PS(), &x), EFI_SUCCESS);
  EXPECT_TRUE(PeimReady(P(), waits, 2));
}

TEST_F(PeimReadyTest, TheProgramEndsWithItsSection) {
  // The last section of the file, flush against an inaccessible page, lacks END: the
  // evaluator must stop at the section's end and call it FALSE.
  EXPECT_FALSE(PeimReady(P(), Peim({Bytes(Pe32Section(Bytes(4, 0))), DepexSection({EFI_DEP_TRUE})}), 0));
  EXPECT_TRUE(PeimReady(P(), Peim({DepexSection({EFI_DEP_TRUE, EFI_DEP_END})}), 0));
}

}  // namespace
