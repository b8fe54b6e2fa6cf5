/*
 * Swaps one entry of the running program's import table for a test function and puts the old
 * pointer back on destruction. The constructor finds the slot by DLL and function name, saves its
 * value and writes the replacement through Put. Two hooks on one slot must end in reverse order,
 * since the later one saved the earlier one's function.
 */
#include "win32_import_hook.h"

#include <windows.h>

#include <cstring>

namespace {

void Put(void** slot, void* value) {
  DWORD old = 0;
  if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
    throw std::runtime_error("cannot unprotect an import slot");
  *slot = value;
  ::VirtualProtect(slot, sizeof *slot, old, &old);
}

// The slot of `function` from `dll` in this program's import table.
void** FindSlot(const char* dll, const char* function) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (::_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    // When OriginalFirstThunk is set, its array keeps the names while the loader fills the other
    // with addresses; both advance in step.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name, so its value must not be used as an offset.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

}  // namespace

ImportHook::ImportHook(const char* dll, const char* function, void* replacement, void** original) {
  slot_ = FindSlot(dll, function);
  if (slot_ == nullptr)
    throw std::runtime_error(std::string("the test program imports no ") + function + " from " + dll);
  saved_ = *slot_;
  // Handed over before the slot changes, so the replacement can already call through it.
  if (original != nullptr) *original = saved_;
  Put(slot_, replacement);
}

ImportHook::~ImportHook() { Put(slot_, saved_); }
