/*
 * Gives a port the servo's character format, readies it once open, and tells a dead line from a
 * silent one by trying to read a byte.
 */
#include "varnello/serial/ServoLine.h"

namespace varnello {

void ConfigureServoLine(TCustomCommX& comm, std::int32_t bitRate, std::int32_t receiveTimeOut) {
    comm.SetBitRate(bitRate);
    comm.SetCharSize(8);
    comm.SetParityBit(cpbEven);
    comm.SetStopBit(csb2);
    comm.SetFlowCtrl(cfcNone);
    comm.SetTimeOutReceive(receiveTimeOut);
}

void PrepareOpenedServoLine(TCustomCommX& comm) {
    comm.SetDtr(true);
    comm.SetDtr(false);
    comm.PurgeReceive();
    comm.AbortTransmit();
}

bool LineHungUp(TCustomCommX& comm) {
    char byte = 0;
    // A closed port gives false.
    return comm.IsOpen() && comm.Read(&byte, 1) < 0;
}

} // namespace varnello
