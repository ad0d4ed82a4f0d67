// The signed-section reader and the signature check: BearSSL verifying what fwimage signed
// with OpenSSL, and each kind of damage found as its own verdict.
#include <gtest/gtest.h>

#include <functional>

#include "security/signature_check.h"
#include "tests/security/verify_fixture.h"

namespace {

using namespace verifytest;

struct Outcome {
  SectionForm form;
  Verdict verdict;  // when the form is Signed
};

// Length is passed apart from the bytes so that a case can hand the reader a stream shorter than
// its size field says. The signature check runs only on a view read as Signed; for the other forms
// the verdict is a fixed Malformed, which is why their cases list it.
Outcome Judge(const Bytes& Section, size_t Length) {
  SignedSectionView view{};
  SectionForm form = ReadSignedSection(Section.data(), (UINT32)Length, &view);
  Bytes hash = KeyHash();
  TrustedKeys keys = ReadTrustedKeys(hash.data(), (UINT32)hash.size());
  return {form, form == SectionForm::Signed ? CheckSignedData(view, keys) : Verdict::Malformed};
}

struct Case {
  const char* what;
  // Gets a fresh copy of the good section and the length told to the reader, and may change either
  // or both.
  std::function<void(Bytes&, size_t&)> change;
  SectionForm form;
  Verdict verdict;
};

TEST(SignatureCheck, EachChangeToASignedSectionHasItsVerdict) {
  const Bytes good = Signed(PeimStream());
  // Same key but different data: in the borrowed cert block case the key is still trusted, so the
  // signature is what fails.
  const Bytes other = Signed(PeimStream(2));
  // The cut-short case sets the length to 300 and the size bytes to 44, 1, 0 (44 + 1 * 256 = 300),
  // so the two agree and the cert block itself is what does not fit. Byte 20 is the low byte of
  // DataOffset, after the 4-byte header and the 16-byte GUID.
  const Case cases[] = {
      {"untouched", [](Bytes&, size_t&) {}, SectionForm::Signed, Verdict::Verified},
      {"a byte of the data", [](Bytes& s, size_t&) { s[kDataAt + 10] ^= 1; }, SectionForm::Signed,
       Verdict::BadSignature},
      {"a byte of the signature", [](Bytes& s, size_t&) { s[kSignatureAt + 100] ^= 1; }, SectionForm::Signed,
       Verdict::BadSignature},
      {"a byte of the modulus", [](Bytes& s, size_t&) { s[kModulusAt + 7] ^= 1; }, SectionForm::Signed,
       Verdict::UntrustedKey},
      {"another file's cert block",
       [&](Bytes& s, size_t&) { std::copy(other.begin() + kHashTypeAt, other.begin() + kDataAt, s.begin() + kHashTypeAt); },
       SectionForm::Signed, Verdict::BadSignature},
      {"the HashType", [](Bytes& s, size_t&) { s[kHashTypeAt] ^= 1; }, SectionForm::WrongHashType, Verdict::Malformed},
      {"cert block cut short", [](Bytes& s, size_t& n) { n = 300, s[0] = 44, s[1] = 1, s[2] = 0; },
       SectionForm::Malformed, Verdict::Malformed},
      {"size past the stream", [](Bytes&, size_t& n) { n -= 4; }, SectionForm::Malformed, Verdict::Malformed},
      {"DataOffset inside the block", [](Bytes& s, size_t&) { s[20] -= 4; }, SectionForm::Malformed,
       Verdict::Malformed},
      {"another definition GUID", [](Bytes& s, size_t&) { s[4] ^= 1; }, SectionForm::OtherGuid, Verdict::Malformed},
  };
  for (const Case& c : cases) {
    Bytes s = good;
    size_t length = s.size();
    c.change(s, length);
    Outcome o = Judge(s, length);
    EXPECT_EQ(o.form, c.form) << c.what;
    EXPECT_EQ(o.verdict, c.verdict) << c.what;
  }
}

TEST(SignatureCheck, AKeyOffTheTrustedListIsNotTrustedAndOnItIs) {
  SignedSectionView view{};
  Bytes s = Signed(PeimStream(), "untrusted");
  ASSERT_EQ(ReadSignedSection(s.data(), (UINT32)s.size(), &view), SectionForm::Signed);
  Bytes trusted = KeyHash();
  EXPECT_EQ(CheckSignedData(view, ReadTrustedKeys(trusted.data(), 32)), Verdict::UntrustedKey);
  Bytes both = trusted;
  // The signer's hash goes second, so the check has to look past the first entry to find it.
  Bytes second = KeyHash("untrusted");
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(CheckSignedData(view, ReadTrustedKeys(both.data(), 64)), Verdict::Verified);
  EXPECT_EQ(ReadTrustedKeys(both.data(), 63).Count, 0u);  // not a whole number of hashes
  EXPECT_EQ(CheckSignedData(view, ReadTrustedKeys(nullptr, 0)), Verdict::UntrustedKey);
}

}  // namespace
