// The measured-boot PEIM: the platform's root of trust for measurement. Dispatched first
// from the boot volume (the a priori file), it starts the TPM, measures the CRTM's version
// and the boot volume into PCR 0 before any other PEIM runs, then every volume announced
// later, before the core dispatches from it; at the end of PEI the boot mode and the
// configuration variables go into PCR 1. Other PEIMs measure through its PPI (measure_ppi.h).
// It runs in place from flash, so all it keeps lives in the TPM status HOB.
#include "core/processor.h"
#include "pi/boot_mode.h"
#include "pi/dxe_handoff.h"
#include "pi/firmware_volume.h"
#include "pi/ppi/fv_info.h"
#include "security/crtm_version.h"
#include "security/event_log.h"
#include "security/measure.h"
#include "security/measure_codes.h"
#include "security/measure_config.h"
#include "security/measure_ppi.h"
#include "security/measure_report.h"
#include "security/tpm2_commands.h"

namespace {

using namespace tcg;

EFI_STATUS EFIAPI MeasureBlobPpi(const EFI_PEI_SERVICES** PeiServices, UINT32 Pcr, UINT32 EventType,
                                 const VOID* Data, UINT32 DataSize, const VOID* EventData, UINT32 EventDataSize) {
  return MeasureData(PeiServices, FindTpmStatus(PeiServices), Pcr, EventType, Data, DataSize, EventData,
                     EventDataSize);
}

// Without a TPM nothing is measured or logged for the rest of the boot: the answer
// MeasureData gives then, without a search of the HOB list for the status on every call.
EFI_STATUS EFIAPI MeasureBlobWithoutTpm(const EFI_PEI_SERVICES**, UINT32 Pcr, UINT32 EventType, const VOID* Data,
                                        UINT32 DataSize, const VOID* EventData, UINT32 EventDataSize) {
  return MeasureData(nullptr, nullptr, Pcr, EventType, Data, DataSize, EventData, EventDataSize);
}

EFI_STATUS EFIAPI OnFvInfo(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* Ppi) {
  const auto* info = static_cast<const EFI_PEI_FIRMWARE_VOLUME_INFO_PPI*>(Ppi);
  MeasureVolume(PeiServices, FindTpmStatus(PeiServices), reinterpret_cast<UINTN>(info->FvInfo), info->FvInfoSize);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OnEndOfPei(const EFI_PEI_SERVICES** PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  MeasureHandedOffVolumes(PeiServices, FindTpmStatus(PeiServices));
  MeasureConfiguration(PeiServices, FindTpmStatus(PeiServices));
  return EFI_SUCCESS;
}

const MEASURE_PPI kMeasurePpi = {MeasureBlobPpi};
const EFI_PEI_PPI_DESCRIPTOR kMeasurePpiDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gMeasurePpiGuid,
    const_cast<MEASURE_PPI*>(&kMeasurePpi)};
const MEASURE_PPI kMeasureWithoutTpmPpi = {MeasureBlobWithoutTpm};
const EFI_PEI_PPI_DESCRIPTOR kMeasureWithoutTpmDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gMeasurePpiGuid,
    const_cast<MEASURE_PPI*>(&kMeasureWithoutTpmPpi)};
const EFI_PEI_NOTIFY_DESCRIPTOR kNotifications[] = {
    {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK, &gEfiPeiFirmwareVolumeInfoPpiGuid, OnFvInfo},
    {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiEndOfPeiSignalPpiGuid,
     OnEndOfPei}};

TpmStatusHob* NewStatus(const EFI_PEI_SERVICES** PeiServices) {
  VOID* hob = nullptr;
  const UINT32 length = sizeof(EFI_HOB_GUID_TYPE) + sizeof(TpmStatusHob);
  if ((*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, (UINT16)length, &hob) != EFI_SUCCESS)
    return nullptr;
  auto* guid = static_cast<EFI_HOB_GUID_TYPE*>(hob);
  guid->Name = kTpmStatusHobGuid;
  auto* status = reinterpret_cast<TpmStatusHob*>(guid + 1);
  (*PeiServices)->SetMem(status, sizeof *status, 0);
  status->Version = kTpmStatusVersion;
  status->TisBase = tpm::kTisBase;
  return status;
}

bool StartFailed(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* S, const char* Step, const tpm::Result& R) {
  if (R.Ok()) return false;
  S->FailureStatus = (UINT32)R.Code;
  S->FailureResponseCode = R.ResponseCode;
  ReportStartFailure(PeiServices, Step, R);
  return true;
}

// On S3 resume the TPM takes back the state the OS saved; nothing is measured. Without that
// state the PCRs of this boot are not the OS's: start clear and close them with errors.
void ResumeTpm(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* S) {
  S->Flags |= kS3Resume;
  tpm::Result r = tpm::Startup(DeviceOf(*S), tpm::kSuState);
  if (r.Ok()) {
    S->Flags |= kTpmStarted;
    ReportLine().Text("TPM resumed with Startup(STATE); nothing measured").Report(PeiServices, EFI_PROGRESS_CODE,
                                                                                 SC_TPM_S3_STARTED);
    return;
  }
  StartFailed(PeiServices, S, "Startup(STATE) on S3 resume", r);
  S->FailureStatus = (UINT32)tpm::Status::StartupStateFailed;
  bool unknown = false;
  if (!tpm::Startup(DeviceOf(*S), tpm::kSuClear).Ok() || !tpm::GetActiveBanks(DeviceOf(*S), &S->ActiveBanks, &unknown).Ok())
    return;
  S->Flags |= kTpmStarted;
  CloseWithErrorSeparators(PeiServices, S);
}

bool StartTpm(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* S) {
  if (StartFailed(PeiServices, S, "Startup(CLEAR)", tpm::Startup(DeviceOf(*S), tpm::kSuClear))) return false;
  if (StartFailed(PeiServices, S, "SelfTest", tpm::SelfTest(DeviceOf(*S)))) return false;
  bool unknown = false;
  if (StartFailed(PeiServices, S, "GetCapability(PCRS)", tpm::GetActiveBanks(DeviceOf(*S), &S->ActiveBanks, &unknown)))
    return false;
  if (unknown) S->Flags |= kUnknownBank;
  if (S->ActiveBanks == 0) {
    StartFailed(PeiServices, S, "reading the banks", {tpm::Status::NoBanks, 0});
    return false;
  }
  S->Flags |= kTpmStarted;
  ReportLine().Text("TPM started, banks ").Hex32(S->ActiveBanks).Report(PeiServices, EFI_PROGRESS_CODE, SC_TPM_STARTED);
  return true;
}

// The first measurements: the log's header, the CRTM's version, the boot volume.
void MeasureCrtm(const EFI_PEI_SERVICES** PeiServices, TpmStatusHob* S) {
  UINT64 start = ReadTsc();
  if (LogSpecIdEvent(PeiServices, S->ActiveBanks) != EFI_SUCCESS) S->Flags |= kLogFull;
  ++S->EventCount;
  S->MeasureInstructions += ReadTsc() - start;
  MeasureData(PeiServices, S, 0, EV_S_CRTM_VERSION, kCrtmVersion, sizeof kCrtmVersion, kCrtmVersion,
              sizeof kCrtmVersion);
  EFI_PEI_FV_HANDLE boot = nullptr;
  if ((*PeiServices)->FfsFindNextVolume(PeiServices, 0, &boot) != EFI_SUCCESS) return;
  const auto* fv = static_cast<const EFI_FIRMWARE_VOLUME_HEADER*>(boot);
  MeasureVolume(PeiServices, S, reinterpret_cast<UINTN>(boot), fv->FvLength);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI MeasurePeimEntry(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** PeiServices) {
  TpmStatusHob* s = NewStatus(PeiServices);
  if (s == nullptr) return EFI_OUT_OF_RESOURCES;
  tpm::Status found = tpm::TisDetect(DeviceOf(*s), &s->DidVid, &s->InterfaceId);
  (*PeiServices)->InstallPpi(PeiServices,
                             found == tpm::Status::Success ? &kMeasurePpiDescriptor : &kMeasureWithoutTpmDescriptor);
  if (found != tpm::Status::Success) {
    s->FailureStatus = (UINT32)found;
    ReportLine().Text("no TPM (").Text(tpm::StatusName(found)).Text("); the boot goes on unmeasured")
        .Report(PeiServices, EFI_ERROR_CODE | EFI_ERROR_MINOR, SC_TPM_NOT_FOUND);
    return EFI_SUCCESS;
  }
  s->Flags |= kTpmFound;
  EFI_BOOT_MODE mode = 0;
  (*PeiServices)->GetBootMode(PeiServices, &mode);
  if (mode == EFI_BOOT_ON_S3_RESUME) {
    ResumeTpm(PeiServices, s);
    return EFI_SUCCESS;
  }
  if (!StartTpm(PeiServices, s)) return EFI_SUCCESS;
  MeasureCrtm(PeiServices, s);
  (*PeiServices)->NotifyPpi(PeiServices, kNotifications);
  return EFI_SUCCESS;
}
