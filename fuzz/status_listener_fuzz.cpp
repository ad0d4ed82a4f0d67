// libFuzzer harness: the board's status-code listener over arbitrary reports, their data
// record (string data above all) in a heap block of exactly its size, so that a field read
// past the record trips the address checker. String data points at its text, which a
// reporter ends with a zero byte: the harness's text is the input's rest, so terminated, in
// a heap block of its own. Reports that end the run on this board are left out: the
// listener does not return from them.
//
// Input: code type (4 bytes), value (4), instance (4), then up to 32 bytes of data record
// (its 20-byte header, a string type, the string's place), whose Size field the harness sets
// to the bytes that follow the header, then the text; fewer than 20 bytes of record report
// no data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/qemu/board_map.h"
#include "board/qemu/core/board_listener.h"
#include "pi/status_code_string.h"
#include "fuzz/fuzz_core.h"
#include "tests/sim/machine.h"

namespace {

class Console : public sim::Device {
 public:
  uint32_t Read(uint16_t, uint8_t) override { return 0; }
  void Write(uint16_t, uint8_t, uint32_t) override {}
};

uint32_t Le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzcore::Core* core = new fuzzcore::Core();
  static Console* console = [] {
    auto* c = new Console();
    sim::Machine::Get().Attach(BOARD_DEBUG_PORT, BOARD_DEBUG_PORT, c);
    return c;
  }();
  (void)console;
  if (size < 12 || size > 12 + 0xFFFF) return 0;
  const EFI_STATUS_CODE_TYPE type = Le32(data);
  const EFI_STATUS_CODE_VALUE value = Le32(data + 4);
  if (board::BoardExitValueFor(type, value) != 0) return 0;
  const EFI_PEI_SERVICES** ps = core->Start();
  const size_t available = size - 12;
  const size_t length = available < sizeof(EFI_STATUS_CODE_STRING_DATA) ? available : sizeof(EFI_STATUS_CODE_STRING_DATA);
  uint8_t* record = nullptr;
  char* text = nullptr;
  if (length >= sizeof(EFI_STATUS_CODE_DATA)) {
    record = static_cast<uint8_t*>(malloc(length));
    memcpy(record, data + 12, length);
    const UINT16 rest = (UINT16)(length - sizeof(EFI_STATUS_CODE_DATA));
    memcpy(record + offsetof(EFI_STATUS_CODE_DATA, Size), &rest, sizeof rest);
  }
  if (length == sizeof(EFI_STATUS_CODE_STRING_DATA)) {
    const size_t chars = available - length;
    text = static_cast<char*>(malloc(chars + 1));
    memcpy(text, data + 12 + length, chars);
    text[chars] = 0;
    memcpy(record + offsetof(EFI_STATUS_CODE_STRING_DATA, String), &text, sizeof text);
  }
  static const EFI_GUID caller = {0x5EC7F0A5, 0x7E57, 0x4C0E, {0x9A, 0x11, 0xC0, 0x4E, 0x7E, 0x57, 0x0F, 0x05}};
  board::BoardStatusCodeListener(ps, type, value, Le32(data + 8), &caller,
                                 reinterpret_cast<const EFI_STATUS_CODE_DATA*>(record));
  free(text);
  free(record);
  sim::Machine::Get().trace.clear();
  return 0;
}
