# One counter report over a serial port with the standard library alone: the exchange that
# `pp_ctl counters` makes (request, the 14-byte answer, the acknowledgement).
import os, select, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
a = termios.tcgetattr(fd)
a[0] = a[1] = a[3] = 0
a[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
a[4] = a[5] = termios.B19200
termios.tcsetattr(fd, termios.TCSANOW, a)
os.write(fd, bytes.fromhex("31FA06060058"))
answer = b""
while len(answer) < 14 and select.select([fd], [], [], 0.5)[0]:
    answer += os.read(fd, 14 - len(answer))
if len(answer) != 14:
    sys.exit("no answer")
os.write(fd, bytes.fromhex("41FA06060035"))
print(answer.hex(" "))
