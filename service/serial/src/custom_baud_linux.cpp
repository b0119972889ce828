// Arbitrary baud rates need termios2, whose header cannot share a file with
// <termios.h> (and so not with Asio's serial port either).

#ifndef _WIN32

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace vx::lumora::serial_line {

bool set_custom_baud_fd(int fd, int baud) {
#if defined(__linux__) && defined(TCGETS2)
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return false;
    }
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
#else
    (void)fd;
    (void)baud;
    return false;
#endif
}

}  // namespace vx::lumora::serial_line

#endif
