// Host stand-ins for what the dispatcher meets on a machine: volumes built by fwimage,
// PEIMs that are host functions behind a test Load File PPI, a status-code PPI that
// records every report, and a whole-core boot bed that enters CoreEntry as SEC does.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_report.h"
#include "pi/firmware_file.h"
#include "pi/ppi/load_file.h"
#include "pi/ppi/progress_code.h"
#include "pi/ppi/read_only_variable.h"
#include "pi/sec_handoff.h"
#include "tests/sim/machine.h"
#include "pi/status_code_string.h"
#include "tools/fwimage/lib/volume.h"

namespace coretest {

// A volume spec holding just these files, with every other field at its default.
inline fwimage::VolumeSpec Spec(std::vector<fwimage::VolumeFile> files) {
  fwimage::VolumeSpec s;
  s.files = std::move(files);
  return s;
}

// A volume at an 8-byte aligned address; files by their place in the VolumeSpec.
class TestVolume {
 public:
  explicit TestVolume(const fwimage::VolumeSpec& spec);
  const EFI_FIRMWARE_VOLUME_HEADER* Header() const;
  EFI_PEI_FILE_HANDLE File(size_t index) const;

 private:
  std::vector<uint64_t> storage_;
  std::vector<size_t> offsets_;
};

// A PEIM file with a raw section standing for its image and, when depex is not empty, a
// dependency section compiled from it (fwimage text; names resolved through `names`).
fwimage::VolumeFile PeimFile(const EFI_GUID& name, const std::string& depex = "", const fwimage::GuidNames& names = {});
// A file of the given type whose only section is a raw one standing for its image.
fwimage::VolumeFile RawImageFile(const EFI_GUID& name, uint8_t type);
// The core's own file (type PEI_CORE) with a raw section.
inline fwimage::VolumeFile CoreFile(const EFI_GUID& name) { return RawImageFile(name, EFI_FV_FILETYPE_PEI_CORE); }

using PeimBody = std::function<void(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**)>;

// A Load File PPI that "loads" the files registered with it: the entry point is a host
// trampoline that runs the registered body (or a raw entry point given with SetEntry).
// Unknown files fail with EFI_NOT_FOUND, so other instances get their turn. One loader is
// live at a time.
class HostLoader {
 public:
  HostLoader();
  ~HostLoader();
  HostLoader(const HostLoader&) = delete;
  HostLoader& operator=(const HostLoader&) = delete;

  void Add(const EFI_GUID& name, PeimBody body);
  void SetEntry(const EFI_GUID& name, uint64_t entryPoint);
  void FailNextLoads(const EFI_GUID& name, int times);
  void SetAuthenticationState(const EFI_GUID& name, uint32_t state);
  // A single terminated descriptor; PpiEntry() is the same descriptor without the end bit,
  // for SEC lists.
  EFI_PEI_PPI_DESCRIPTOR* Descriptor() { return &descriptor_; }
  EFI_PEI_PPI_DESCRIPTOR PpiEntry() const;

  std::vector<EFI_GUID> loads;  // every LoadFile call, by file name

 private:
  struct Image {
    PeimBody body;
    uint64_t entry = 0;
    int failures = 0;
    uint32_t auth = 0;
  };
  struct Ppi {
    EFI_PEI_LOAD_FILE_PPI ppi;
    HostLoader* self;
  };
  static EFI_STATUS EFIAPI LoadFile(const EFI_PEI_LOAD_FILE_PPI*, EFI_PEI_FILE_HANDLE, EFI_PHYSICAL_ADDRESS*, UINT64*,
                                    EFI_PHYSICAL_ADDRESS*, UINT32*);
  static EFI_STATUS EFIAPI RunBody(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**);
  Image& ImageOf(const EFI_GUID& name);

  std::vector<std::pair<EFI_GUID, Image>> images_;
  Ppi ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
};

struct StatusReport {
  uint32_t type, value;
  bool operator==(const StatusReport& o) const { return type == o.type && value == o.value; }
};

// The status-code PPI, recording (type, value) of every progress and error report, and the
// text of every debug report that carries one.
class StatusRecorder {
 public:
  StatusRecorder();
  ~StatusRecorder();
  EFI_PEI_PPI_DESCRIPTOR PpiEntry() const;
  bool Saw(uint32_t value) const;
  std::vector<StatusReport> reports;
  std::vector<std::string> debug;
  std::vector<std::vector<DebugMark>> marks;  // the marks of each debug line

 private:
  static EFI_STATUS EFIAPI Report(const EFI_PEI_SERVICES**, EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE, UINT32,
                                  const EFI_GUID*, const EFI_STATUS_CODE_DATA*);
  EFI_PEI_PROGRESS_CODE_PPI ppi_;
};

// The older read-only variable PPI over variables the test sets, recording every name read.
// GetVariable answers as the NVRAM store does: EFI_NOT_FOUND, or EFI_BUFFER_TOO_SMALL with
// the size needed. One instance is live at a time.
class HostVariables {
 public:
  HostVariables();
  ~HostVariables();
  HostVariables(const HostVariables&) = delete;
  HostVariables& operator=(const HostVariables&) = delete;
  void Set(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t> data);
  EFI_PEI_PPI_DESCRIPTOR* Descriptor() { return &descriptor_; }
  std::vector<std::u16string> reads;

 private:
  static EFI_STATUS EFIAPI Get(const EFI_PEI_SERVICES**, const CHAR16*, const EFI_GUID*, UINT32*, UINTN*, VOID*);
  static EFI_STATUS EFIAPI Next(const EFI_PEI_SERVICES**, UINTN*, CHAR16*, EFI_GUID*);
  struct Variable {
    std::u16string name;
    EFI_GUID guid;
    std::vector<uint8_t> data;
  };
  std::vector<Variable> variables_;
  EFI_PEI_READ_ONLY_VARIABLE_PPI ppi_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
};

// An anonymous mapping for permanent memory and the new stack.
class BigBuffer {
 public:
  explicit BigBuffer(size_t size);
  ~BigBuffer();
  uint8_t* data() const { return ptr_; }
  size_t size() const { return size_; }
  bool Contains(const void* p) const { return p >= ptr_ && p < ptr_ + size_; }

 private:
  uint8_t* ptr_;
  size_t size_;
};

// What SEC provides: temporary RAM, an IDT with 4 free bytes below it, the hand-off record
// and a PPI list; Boot() enters CoreEntry under the simulated machine until it halts. The
// flash holds an erased NVRAM store at its fixed address, as a board without variables has.
class SecBed {
 public:
  explicit SecBed(const EFI_FIRMWARE_VOLUME_HEADER* bootVolume, size_t temporaryRam = 64 * 1024);
  void AddPpi(const EFI_PEI_PPI_DESCRIPTOR& entry) { ppis_.push_back(entry); }
  // Returns true when the run ended in a halt.
  bool Boot() { return Run().How == sim::RunResult::Halted; }
  // How the run ended: a halt, a return, or the jump into long mode with its registers.
  sim::RunResult Run();
  EFI_SEC_PEI_HAND_OFF* Sec() { return &sec_; }
  uint8_t* IdtBase() { return reinterpret_cast<uint8_t*>(idt_.data()) + 8; }
  uint8_t* TemporaryRam() { return reinterpret_cast<uint8_t*>(ram_.data()); }

 private:
  std::vector<uint64_t> ram_;
  std::vector<uint64_t> idt_;
  EFI_SEC_PEI_HAND_OFF sec_{};
  std::vector<EFI_PEI_PPI_DESCRIPTOR> ppis_;
  std::unique_ptr<sim::FixedMapping> store_;
};

}  // namespace coretest
