#pragma once
// Windows build of the tests: a COM port entered in the system's COM map
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, in wine's registry) for the life of the
// object, so the port listings have a known port to find.

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace vx::testing {

class SerialCommEntry {
public:
    // `device` under a driver name of its own, e.g. L"\\Device\\VxCommon0" -> L"COM201".
    SerialCommEntry(std::wstring driver, const std::wstring& com) : driver_(std::move(driver)) {
        // The HARDWARE tree is rebuilt at every boot, so its keys are volatile.
        ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_SET_VALUE, nullptr, &key_, nullptr) == ERROR_SUCCESS &&
              RegSetValueExW(key_, driver_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                             static_cast<DWORD>((com.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~SerialCommEntry() {
        if (key_) {
            RegDeleteValueW(key_, driver_.c_str());
            RegCloseKey(key_);
        }
    }
    SerialCommEntry(const SerialCommEntry&) = delete;
    SerialCommEntry& operator=(const SerialCommEntry&) = delete;
    bool ok() const { return ok_; }

private:
    std::wstring driver_;
    HKEY key_ = nullptr;
    bool ok_ = false;
};

}  // namespace vx::testing

#endif
