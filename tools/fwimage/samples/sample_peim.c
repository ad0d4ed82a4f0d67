/* A tiny PE32 for the sample layout: one absolute address, so that it carries a base
   relocation and shows rebasing. Built by the host tree with the firmware toolchain. */
static const char message[] = "sample";
const char* const message_pointer = message;

int SampleEntry(void* file, void* services) {
  (void)file;
  (void)services;
  return message_pointer[0];
}
