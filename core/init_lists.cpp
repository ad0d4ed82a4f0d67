#include "core/init_lists.h"

constexpr EFI_PEIM_ENTRY_POINT2 PreMemoryInitList[] = {
    nullptr,
};

constexpr EFI_PEIM_ENTRY_POINT2 PostMemoryInitList[] = {
    nullptr,
};
