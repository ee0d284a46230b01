/*
 * Drives serial ports through termios behind the byte interface and turns the drivers' port names
 * into device paths. A name is first resolved with the prefix and the overrides, the path then
 * goes to the installed opener or else to the termios one, and the caller gets an object that owns
 * the port. Prefix, overrides and opener sit in one table under one mutex. Descriptors are opened
 * non-blocking, so reads and writes loop and sleep on the program's clock. Configure has to come
 * before any traffic, since it switches the line to raw mode.
 */
#include "platform/SerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace platform {

namespace {

// A read without data sleeps this long on the clock before it polls again.
constexpr uint32_t kPollStepMs = 2;
// A device that takes no output for this long has failed.
constexpr uint32_t kWriteBoundMs = 2000;

// The code is passed in, not read from errno here, so that checks without a system call behind
// them (EINVAL, ENOENT) give a reason too. A null `error` is allowed.
void SetError(std::string* error, int err)
{
    if (error != nullptr)
        *error = std::strerror(err);
}

// termios takes coded constants, not plain numbers, so a rate has to match a row exactly: 9600
// gives B9600, 14400 is refused. On false `out` is left as it was.
bool BaudConstant(uint32_t baud, speed_t& out)
{
    static const std::pair<uint32_t, speed_t> kRates[] = {
        {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    for (const auto& [rate, constant] : kRates) {
        if (rate == baud) {
            out = constant;
            return true;
        }
    }
    return false;
}

// Owns the descriptor and closes it once, hence no copies. The time bound in Write holds only on a
// non-blocking descriptor, because a blocking write would not come back to the deadline check.
class TermiosDevice : public ISerialDevice {
public:
    explicit TermiosDevice(int fd) : m_fd(fd) {}
    ~TermiosDevice() override { ::close(m_fd); }
    TermiosDevice(const TermiosDevice&) = delete;
    TermiosDevice& operator=(const TermiosDevice&) = delete;

    bool Configure(const SerialLineSettings& s, std::string* error) override
    {
        termios tio{};
        // Starts from the port's present attributes, so that whatever is not changed below keeps
        // its value.
        if (tcgetattr(m_fd, &tio) != 0) {
            SetError(error, errno);
            return false;
        }
        speed_t speed{};
        // Has to pass before kSizes is indexed with dataBits - 5, and before anything is applied
        // to the port. Stop bit code 1 is refused along with the out-of-range values.
        if (!BaudConstant(s.baud, speed) || s.dataBits < 5 || s.dataBits > 8 || s.parity < 0 || s.parity > 2 ||
            (s.stopBits != 0 && s.stopBits != 2)) {
            SetError(error, EINVAL);
            return false;
        }
        // Raw mode: a fresh pseudo-terminal is canonical with echo, which would
        // hold every reply back until a line feed and send commands back.
        cfmakeraw(&tio);
        // CLOCAL ignores the modem control lines, so a three-wire cable works; CREAD switches the
        // receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // The size is a bit field, so the old value must be cleared first: or-ing CS7 onto the CS8
        // left by cfmakeraw would still read as CS8.
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        tio.c_cflag |= kSizes[s.dataBits - 5];
        // PARENB alone means even parity, so code 2 sets just that bit and code 1 adds PARODD.
        if (s.parity != 0)
            tio.c_cflag |= PARENB | (s.parity == 1 ? PARODD : 0);
        if (s.stopBits == 2)
            tio.c_cflag |= CSTOPB;
        // With software flow control on, the XON and XOFF byte values would vanish from binary
        // replies.
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // With both at 0 a read returns at once, with or without data; the waiting is left to the
        // loop in ReadByte.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 || tcsetattr(m_fd, TCSANOW, &tio) != 0) {
            SetError(error, errno);
            return false;
        }
        // RTS raised while sending, where the driver offers it; plain RS-232
        // ports refuse, which changes nothing for them.
        serial_rs485 rs485{};
        rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        (void)ioctl(m_fd, TIOCSRS485, &rs485);
        return true;
    }

    bool Purge(bool input, bool output) override
    {
        if (!input && !output)
            return true;
        // The three selectors are separate codes, not flags to be combined, so "both" needs its
        // own.
        return tcflush(m_fd, input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH)) == 0;
    }

    int Write(const void* data, size_t count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        // One deadline for the whole call, counted from its start and looked at only when the
        // device accepts nothing.
        const uint64_t deadline = NowMs() + kWriteBoundMs;
        while (done < count) {
            ssize_t n = ::write(m_fd, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A hard error gives -1 even if part of the data has gone out. A full output queue
            // (EAGAIN) or a write of 0 bytes goes on to the deadline check instead.
            if (n < 0 && errno != EAGAIN)
                return -1;
            // Giving up here returns the short count, which CSerialPort::Write reports as -5.
            if (NowMs() >= deadline)
                break;
            SleepMs(kPollStepMs);
        }
        return static_cast<int>(done);
    }

    int ReadByte(uint8_t& byte, uint32_t timeoutMs) override
    {
        const uint64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            // A raw terminal read returns 0 when nothing is there: ask poll
            // whether a byte waits or the other end has hung up.
            pollfd p{m_fd, POLLIN, 0};
            int ready = ::poll(&p, 1, 0);
            if (ready < 0 && errno != EINTR)
                return -1;
            // Data is looked at before the hang-up flags, so bytes that arrived before the other
            // end closed are still delivered.
            if (ready > 0 && (p.revents & POLLIN)) {
                ssize_t n = ::read(m_fd, &byte, 1);
                if (n == 1)
                    return 1;
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return -1;
            } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                return -1;
            }
            // Checked after the poll, so a time-out of 0 still picks up a byte that is already
            // waiting.
            const uint64_t now = NowMs();
            if (now >= deadline)
                return 0;
            // Never sleeps past the deadline: with 1 ms left it sleeps 1 ms, not the full step of
            // 2.
            SleepMs(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kPollStepMs)));
        }
    }

private:
    int m_fd;
};

std::unique_ptr<ISerialDevice> OpenTermios(const std::string& path, std::string* error)
{
    if (path.empty()) {
        SetError(error, ENOENT);
        return nullptr;
    }
    // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps child programs from inheriting the
    // descriptor and with it the lock taken below.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, errno);
        return nullptr;
    }
    // No sharing: a second opener is refused while this one holds the port.
    // A lock instead of TIOCEXCL, which would outlive our close as long as
    // anyone else (an instrument on a pseudo-terminal) keeps the device open.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before the close, which may overwrite it. EBUSY describes a port in use
        // better than the lock's "try again".
        SetError(error, errno == EWOULDBLOCK ? EBUSY : errno);
        ::close(fd);
        return nullptr;
    }
    return MakeTermiosDevice(fd);
}

struct PortTable {
    std::mutex mutex;
    std::string prefix = "/dev/ttyS";
    std::map<int, std::string> overrides;
    SerialDeviceOpener opener;
};

PortTable& Ports()
{
    // Built on first use, so the setters also work from static constructors in other source files.
    static PortTable table;
    return table;
}

} // namespace

std::unique_ptr<ISerialDevice> MakeTermiosDevice(int fd)
{
    return std::make_unique<TermiosDevice>(fd);
}

std::unique_ptr<ISerialDevice> OpenSerialDevice(const std::string& path, std::string* error)
{
    // The opener is copied under the lock but called outside it: one that calls ComDevicePath
    // would otherwise lock the same non-recursive mutex twice.
    SerialDeviceOpener opener;
    {
        std::lock_guard lock(Ports().mutex);
        opener = Ports().opener;
    }
    return opener ? opener(path, error) : OpenTermios(path, error);
}

void SetSerialDeviceOpener(SerialDeviceOpener opener)
{
    std::lock_guard lock(Ports().mutex);
    Ports().opener = std::move(opener);
}

std::string ComDevicePath(int comNumber)
{
    if (comNumber < 1)
        return {};
    std::lock_guard lock(Ports().mutex);
    // find instead of operator[], which would add an empty override for each port asked about.
    auto it = Ports().overrides.find(comNumber);
    if (it != Ports().overrides.end())
        return it->second;
    return Ports().prefix + std::to_string(comNumber - 1);
}

void SetComDevicePrefix(const std::string& prefix)
{
    std::lock_guard lock(Ports().mutex);
    Ports().prefix = prefix.empty() ? "/dev/ttyS" : prefix;
}

void SetComDeviceOverride(int comNumber, const std::string& path)
{
    std::lock_guard lock(Ports().mutex);
    if (path.empty())
        Ports().overrides.erase(comNumber);
    else
        Ports().overrides[comNumber] = path;
}

void ClearComDeviceOverrides()
{
    std::lock_guard lock(Ports().mutex);
    Ports().overrides.clear();
}

ResolvedPort ResolveSerialPortName(const std::string& name)
{
    ResolvedPort port;
    // An absolute path is taken as it is and keeps number 0. The "//./" form also starts with a
    // slash but goes on to the search for "COM".
    if (!name.empty() && name[0] == '/' && name.rfind("//./", 0) != 0) {
        port.device = name;
        return port;
    }
    // Written as i + 3 < size because size() - 3 would wrap around for names shorter than three
    // characters. For "//./com3" the match is at i = 4, the digit at 7.
    for (size_t i = 0; i + 3 < name.size(); ++i) {
        // Clearing bit 0x20 turns ASCII lower case into upper case: 'c' (0x63) becomes 'C' (0x43).
        auto up = [&](size_t k) { return static_cast<char>(name[k] & ~0x20); };
        if (up(i) != 'C' || up(i + 1) != 'O' || up(i + 2) != 'M')
            continue;
        long number = 0;
        size_t k = i + 3;
        // Stops once the number reaches 100000, so a long run of digits cannot overflow:
        // "COM123456" ends at 123456, fails the range check and leaves the port unresolved.
        while (k < name.size() && name[k] >= '0' && name[k] <= '9' && number < 100000)
            number = number * 10 + (name[k++] - '0');
        if (k > i + 3 && number >= 1 && number < 100000) {
            port.comNumber = static_cast<int>(number);
            port.device = ComDevicePath(port.comNumber);
        }
        // The first "COM" decides, even when no usable number follows it.
        break;
    }
    return port;
}

std::string DescribePort(const ResolvedPort& port)
{
    if (port.comNumber < 1)
        return port.device;
    return "COM" + std::to_string(port.comNumber) + " (" + port.device + ")";
}

} // namespace platform
