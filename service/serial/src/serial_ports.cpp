// Port listing through libserialport (listing only: it cannot open a
// pseudo-terminal, so the port itself goes through Asio); on Windows through
// the system's own COM map.

#include "lumora/serial_ports.hpp"

#include "vx/number_text.hpp"
#include "vx/text.hpp"

#ifdef _WIN32
#include "vx/serial_comm.hpp"
#else
#include <libserialport.h>
#endif

#include <algorithm>
#include <cstdio>

namespace vx::lumora {

namespace {

#ifndef _WIN32
// libserialport answers null for a detail the port does not have, and building a std::string from
// null is undefined behaviour.
std::string text_or_empty(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

std::string hwid_of(sp_port* port, std::optional<int> vid, std::optional<int> pid) {
    // The id text needs a USB port and both numbers; when one of them is absent the result is the
    // same "n/a" that the Windows branch uses.
    if (sp_get_port_transport(port) != SP_TRANSPORT_USB || !vid || !pid) {
        return "n/a";
    }
    char ids[32];
    // The masks keep each id to 16 bits and so to four digits: 0x2341 and 0x43 give "2341:0043".
    std::snprintf(ids, sizeof ids, "%04X:%04X", *vid & 0xFFFF, *pid & 0xFFFF);
    std::string hwid = std::string("USB VID:PID=") + ids;
    const std::string serial = text_or_empty(sp_get_port_usb_serial(port));
    if (!serial.empty()) {
        hwid += " SER=" + serial;
    }
    return hwid;
}
#endif

// "COM12" -> 12; nothing for other names.
std::optional<long> com_number(const std::string& name) {
    // Accepts "COM" in either case followed by one to ten digits. "COM" alone is too short and
    // "COM1A" fails the digit check.
    if (name.size() < 4 || !starts_with_ci(name, "COM") || name.size() > 13 ||
        !all_digits(std::string_view(name).substr(3))) {
        return std::nullopt;
    }
    // The result is dereferenced directly, which relies on the checks above having let only digits
    // through.
    return static_cast<long>(*read_whole(std::string_view(name).substr(3)));
}

}  // namespace

std::vector<SerialPortInfo> serial_port_infos() {
    std::vector<SerialPortInfo> result;
#ifdef _WIN32
    for (auto& port : registry_serial_ports()) {
        SerialPortInfo info;
        info.device = std::move(port.device);
        info.hwid = "n/a";
        result.push_back(std::move(info));
    }
#else
    sp_port** list = nullptr;
    // A failed listing looks the same to the caller as a machine without ports: an empty vector.
    if (sp_list_ports(&list) != SP_OK || list == nullptr) {
        return result;
    }
    // The array has no count; a null pointer marks its end.
    for (sp_port** it = list; *it != nullptr; ++it) {
        SerialPortInfo info;
        info.device = text_or_empty(sp_get_port_name(*it));
        info.description = text_or_empty(sp_get_port_description(*it));
        int vid = 0;
        int pid = 0;
        // The ids are stored only when both were read. Otherwise the optionals stay empty and
        // hwid_of falls back to "n/a".
        if (sp_get_port_transport(*it) == SP_TRANSPORT_USB &&
            sp_get_port_usb_vid_pid(*it, &vid, &pid) == SP_OK) {
            info.vid = vid;
            info.pid = pid;
            info.manufacturer = text_or_empty(sp_get_port_usb_manufacturer(*it));
        }
        info.hwid = hwid_of(*it, info.vid, info.pid);
        result.push_back(std::move(info));
    }
    // The list owns the ports and their strings, so it is freed only after the loop has copied
    // everything into result.
    sp_free_port_list(list);
#endif
    return result;
}

std::vector<std::string> available_ports() {
    std::vector<std::string> names;
    for (auto& info : serial_port_infos()) {
        if (!info.device.empty()) {
            names.push_back(std::move(info.device));
        }
    }
    return names;
}

// Drops nameless entries, then puts COM ports first in numeric order and the other names after
// them, ignoring case. COM12, ttyS0, COM3 becomes COM3, COM12, ttyS0, and equal keys keep their
// listed order.
std::vector<SerialPortInfo> sort_serial_port_entries(std::vector<SerialPortInfo> ports) {
    ports.erase(std::remove_if(ports.begin(), ports.end(), [](const SerialPortInfo& p) { return p.device.empty(); }),
                ports.end());
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        const auto na = com_number(a.device);
        const auto nb = com_number(b.device);
        if (na && nb) {
            return *na < *nb;
        }
        // With exactly one COM name in the pair, that one goes first. This keeps the two groups
        // apart, so numbers are never compared with text.
        if (na || nb) {
            return na.has_value();
        }
        return to_lower(a.device) < to_lower(b.device);
    });
    return ports;
}

std::vector<SerialPortInfo> _serial_port_entries() {
    return sort_serial_port_entries(serial_port_infos());
}

}  // namespace vx::lumora
