/*
 * Lists the serial ports Windows keeps in its registry, pairing each port name with the name of
 * the value that holds it. On other platforms, or when the key can't be opened, the list is empty.
 */
#include "vx/serial_comm.hpp"

#ifdef _WIN32
#include "vx/win_text.hpp"
#endif

namespace vx {

#ifdef _WIN32

using win::narrow;

std::vector<SerialCommPort> registry_serial_ports() {
    std::vector<SerialCommPort> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Both lengths are set anew for each value, because RegEnumValueW overwrites them with the
        // sizes it found.
        DWORD name_len = static_cast<DWORD>(std::size(name));
        wchar_t data[256];
        DWORD data_bytes = sizeof data;
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, i, name, &name_len, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                      &data_bytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;  // a value too long for a port name is no port
        // The size is in bytes and may include the closing null: "COM3" stored in 10 bytes is 5
        // characters, cut to 4.
        DWORD chars = data_bytes / sizeof(wchar_t);
        while (chars > 0 && data[chars - 1] == L'\0') --chars;
        if (chars == 0) continue;
        out.push_back({narrow({data, chars}), narrow({name, name_len})});
    }
    RegCloseKey(key);
    return out;
}

#else

std::vector<SerialCommPort> registry_serial_ports() { return {}; }

#endif

}  // namespace vx
