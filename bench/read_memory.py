# The memory read of ID 1 as a plain script does it: 8E2 at 115200, one frame, 62 bytes back.
import serial, sys
line = serial.Serial(sys.argv[1], 115200, parity=serial.PARITY_EVEN, stopbits=serial.STOPBITS_TWO, timeout=1)
line.reset_input_buffer()
line.write(bytes([0xA1, 0x00]))
reply = line.read(62)
sys.exit(0 if len(reply) == 62 else 1)
