/*
 * Each function hands the port's native handle to the operating system and turns the system's
 * status into a bool. The platform is chosen at compile time, with one set of bodies for Windows
 * and one for POSIX.
 */
#include "serial_line.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace vx::lumora::serial_line {

#ifdef _WIN32

bool set_dtr(asio::serial_port& port, bool on) {
    return EscapeCommFunction(port.native_handle(), on ? SETDTR : CLRDTR) != 0;
}

bool reset_buffers(asio::serial_port& port) {
    return PurgeComm(port.native_handle(), PURGE_RXCLEAR | PURGE_TXCLEAR) != 0;
}

bool set_custom_baud(asio::serial_port& port, int baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current settings are read first so that only the rate changes; parity, stop bits and the
    // rest are written back as they were.
    if (!GetCommState(port.native_handle(), &dcb)) {
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(baud);
    return SetCommState(port.native_handle(), &dcb) != 0;
}

#else

bool set_dtr(asio::serial_port& port, bool on) {
    // TIOCMBIS and TIOCMBIC change only the bits in this mask, so RTS and the other modem lines
    // keep their state.
    int flag = TIOCM_DTR;
    return ::ioctl(port.native_handle(), on ? TIOCMBIS : TIOCMBIC, &flag) == 0;
}

bool reset_buffers(asio::serial_port& port) {
    return ::tcflush(port.native_handle(), TCIOFLUSH) == 0;
}

bool set_custom_baud_fd(int fd, int baud);

bool set_custom_baud(asio::serial_port& port, int baud) {
    return set_custom_baud_fd(port.native_handle(), baud);
}

#endif

}  // namespace vx::lumora::serial_line
