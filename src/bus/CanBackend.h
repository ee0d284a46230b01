#pragma once
// One CAN back-end is one class behind CCanBackend: it opens and closes its
// driver library, sends a frame, waits for a CCP answer, receives for the
// receive thread, changes the bit rate and hands its handles to the XCP
// transport. CanBackendTable() lists them in the order send and receive
// test their active flags; each names how the program offers it (CanBackendChoice),
// so that the interface radios, the status bar and the bus buttons follow the table. Identifiers and frame kinds are
// translated in one place (ToWireFrame, FromWireFrame), so that a frame goes out and comes back alike whichever library
// carries it.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bus/XcpCanTransport.h"

struct CanBackendSettings;

// A new back-end of the program takes the next value; one a test registers
// takes a value far beyond (tests/app/newbackend: 100, tests/bus/xcp: 101).
enum class CanBackendKind { None, Kvaser, Peak, VectorCan, VectorXl };

// Bit 31 of a program-side identifier marks a 29-bit frame (the Vector form).
constexpr uint32_t kCanExtendedId = 0x80000000u;
// Frame flags of CCanFrame and CanTxMessage (the Vector message flags).
enum : uint8_t {
    kCanFlagErrorFrame = 0x01,
    kCanFlagWakeup = 0x08,
    kCanFlagRemote = 0x10,
};

// How a back-end is offered and named outside the bus code. The two Vector
// libraries share one choice (value 1, one radio, one status text).
struct CanBackendChoice {
    int32_t hardwareValue;  // the ACTIVE_CAN_HARDWARE value that asks for it
    uint32_t captionId;     // string-table text of its radio in "Globale Einstellungen"; 0: `caption`
    const char* caption;    // the radio's text where no string-table text names it
    const char* statusText; // the status bar's text while it is active
    // Which one names the status bar and the dialog's choice where several
    // active flags are set at once: the lowest number wins (PEAK 1, Vector 2,
    // Softing 3, Kvaser 4; a new one takes the next free number, 5). It decides
    // nothing else: sending and receiving test the flags in table order.
    int32_t precedence;
};

// A received frame as every back-end delivers it (the Vector event layout).
struct CCanFrame {
    uint8_t tag = 0; // 1 = received frame
    uint8_t chanIndex = 0;
    uint8_t transId = 0;
    uint8_t portHandle = 0;
    uint32_t timeStamp = 0;
    uint32_t id = 0;    // bit 31 marks a 29-bit identifier
    uint8_t flags = 0;  // kCanFlag...
    uint8_t length = 0; // at most 8
    uint8_t data[8] = {};
};

// A frame to send as it stands (the digital-output grid's "Invertiert" heading).
struct CanTxMessage {
    uint32_t id = 0; // bit 31 marks a 29-bit identifier, as in the received frames
    uint8_t flags = 0;
    uint8_t length = 0;
    uint8_t data[8] = {};
};

// A frame as a driver library takes or gives it: the bare identifier and the
// frame kind apart.
struct CanWireFrame {
    uint32_t id = 0; // 11 bits, or 29 when extended
    bool extended = false;
    bool remote = false;
    bool wakeup = false;
    bool errorFrame = false;
    uint8_t length = 0;
    uint8_t data[8] = {};
    uint32_t timeStamp = 0;
};

// The one translation of a frame to send: false when it cannot go out on any
// back-end (length above 8, data missing, identifier wider than its kind).
bool ToWireFrame(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data, CanWireFrame& out);
// A frame a library delivered, from its own fields: the identifier is cut to
// the width of its kind, the length to 8 (the data always holds 8 bytes).
CanWireFrame ReceivedWireFrame(uint32_t id, bool extended, bool remote, bool wakeup, bool errorFrame, uint32_t length,
                               const uint8_t* data, uint32_t timeStamp);
// The one translation of a received frame.
CCanFrame FromWireFrame(const CanWireFrame& frame);

// What one receive step of a back-end gave.
enum class CanTake { Frame, Other, Empty, Error };

class CCanBackend {
public:
    virtual ~CCanBackend() = default;

    CanBackendKind Kind() const { return m_kind; }
    const char* Name() const { return m_name; }
    // The word of its driver stand-in in MORVALINK_CAN (candrv::StandInSetup::Driver).
    const char* StandIn() const { return m_standIn; }
    // The ACTIVE_CAN_HARDWARE value that asks for this back-end.
    int32_t HardwareValue() const { return m_choice.hardwareValue; }
    const CanBackendChoice& Choice() const { return m_choice; }
    // Its program-wide flags: active (every send and receive uses it) and
    // ready (its set-up succeeded: what it reports present).
    uint8_t& ActiveFlag() const { return m_active; }
    uint8_t& ReadyFlag() const { return m_ready; }
    bool Active() const { return m_active != 0; }
    bool Present() const { return m_ready != 0; }

    // Set-up with the Part's result codes of the library (0 = open).
    virtual int32_t Open(const CanBackendSettings& settings) = 0;
    // First step of closing: takes the channel off the bus.
    virtual void Deactivate() {}
    // Closes every handle the set-up opened.
    virtual void Close() = 0;
    // 0 = changed; non-zero = failed or not changeable.
    virtual int32_t SetBitrate(uint32_t bitrate) = 0;

    // One frame; true when the library took it.
    virtual bool Transmit(const CanWireFrame& frame) = 0;
    // Empties the receive queue; true when done.
    virtual bool FlushReceiveQueue() = 0;
    // Sends a validated frame: 1 sent, 0 refused.
    int32_t Send(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data);

    // The CCP answer wait: frames on identifier `id` until `isAnswer` takes
    // one (result 0) or the answer deadline of the CCP master passes
    // (kCcpBadAnswer or kCcpNoAnswer, as this library reports it); a receive
    // error gives kCcpNoAnswer.
    virtual int32_t ReceiveAnswer(uint32_t id, const std::function<bool(const CCanFrame&)>& isAnswer,
                                  CCanFrame& answer) = 0;
    // The protocol log's line when no answer came.
    virtual const char* NoAnswerText() const { return "No responce from ECU\n"; }

    // The receive thread. Before the first pass: the identifiers measured
    // (false: nothing can be received); after the last: the CCP answers'
    // identifier is heard again.
    virtual bool BeginReceiving(const std::vector<uint32_t>& /*ids*/) { return true; }
    virtual void EndReceiving(uint32_t /*answerId*/) {}
    // One pass: waits as the library does, then hands each frame taken to
    // `take`. False when receiving failed for good (the thread ends).
    virtual bool ReceivePass(const std::function<void(const CCanFrame&)>& take) = 0;
    // Ends a pass's wait early (a stop does not wait out the library's time-out).
    virtual void WakeReceiver() {}
    // Whether the receive thread decodes its frames whatever g_RxDispatchEnabled holds.
    virtual bool DecodesWithoutDispatch() const { return false; }

    // The driver kind (the call shape) and handles the XCP transport works
    // on; kind 0 when this library carries no XCP. Several back-ends may name
    // one kind.
    virtual uint32_t XcpDriverKind() const { return kXcpDriverNone; }
    virtual XcpDriverHandles XcpHandles() const { return {}; }
    // Puts this library's own calls into the slot of its kind; the transport
    // bound to this back-end runs on them (XcpBindBackendDriver).
    virtual void BindXcpCalls(XcpDriverCalls& /*calls*/) {}

protected:
    // constexpr: every instance is constant-initialised, so that no other
    // object's start-up can reach one before it is built.
    constexpr CCanBackend(CanBackendKind kind, const char* name, const char* standIn, const CanBackendChoice& choice,
                          uint8_t& active, uint8_t& ready)
        : m_kind(kind), m_name(name), m_standIn(standIn), m_choice(choice), m_active(active), m_ready(ready)
    {
    }

private:
    CanBackendKind m_kind;
    const char* m_name;
    const char* m_standIn;
    CanBackendChoice m_choice;
    uint8_t& m_active;
    uint8_t& m_ready;
};

// The back-ends in the order send and receive test them: Kvaser, PEAK,
// Vector CAN, Vector XL, then any further line of the table, then the
// registered ones. A new back-end is its
// class, its driver stand-in and one line here (CanBackend.cpp); README.md
// names every place it takes.
std::span<CCanBackend* const> CanBackendTable();
// Adds a back-end at the end of the table: the way a test adds one of its own.
// Only before the table is first read (a registration at namespace scope of
// the test, with the back-end constant-initialised); false when refused: too
// late, or its kind is None or taken.
bool RegisterCanBackend(CCanBackend& backend);
// The back-end of that kind; null for None.
CCanBackend* CanBackendOf(CanBackendKind kind);
// The first back-end of the table whose active flag is set; null when none.
CCanBackend* ActiveCanBackendObject();
