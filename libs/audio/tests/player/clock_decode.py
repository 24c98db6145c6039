# Decodes the MIDI clock ring's messages with mido and prints one line per message:
#   <nanoseconds> start | continue | stop | clock | songpos <n> | full <hh:mm:ss:ff> <fps>
#   <nanoseconds> qf <piece> <value>
# and, after the quarter frame of piece 7 that completes a set begun with piece 0,
#   <nanoseconds of piece 0> time <hh:mm:ss:ff> <fps>
# The file holds records of: the instant as unsigned 64-bit nanoseconds (little-endian), one
# length byte, then that many message bytes.
import struct
import sys

import mido

RATES = {0: 24, 1: 25, 2: 29.97, 3: 30}


def stamp(hours, minutes, seconds, frames):
    return f"{hours:02d}:{minutes:02d}:{seconds:02d}:{frames:02d}"


def main(path):
    data = open(path, "rb").read()
    parser = mido.Parser()
    pieces = {}
    first_piece_time = None
    at = 0
    while at < len(data):
        (time,) = struct.unpack_from("<Q", data, at)
        length = data[at + 8]
        parser.feed(data[at + 9 : at + 9 + length])
        at += 9 + length
        for message in parser:
            kind = message.type
            if kind in ("start", "continue", "stop", "clock"):
                print(time, kind)
            elif kind == "songpos":
                print(time, "songpos", message.pos)
            elif kind == "sysex":
                d = message.data
                if len(d) == 8 and d[0:4] == (0x7F, 0x7F, 0x01, 0x01):
                    print(time, "full", stamp(d[4] & 0x1F, d[5], d[6], d[7]), RATES[(d[4] >> 5) & 3])
                else:
                    print(time, "sysex", " ".join(f"{b:02X}" for b in d))
            elif kind == "quarter_frame":
                print(time, "qf", message.frame_type, message.frame_value)
                if message.frame_type == 0:
                    pieces = {}
                    first_piece_time = time
                pieces[message.frame_type] = message.frame_value
                if message.frame_type == 7 and len(pieces) == 8:
                    p = pieces
                    frames = p[0] | (p[1] << 4)
                    seconds = p[2] | (p[3] << 4)
                    minutes = p[4] | (p[5] << 4)
                    hours = p[6] | ((p[7] & 1) << 4)
                    print(first_piece_time, "time", stamp(hours, minutes, seconds, frames), RATES[(p[7] >> 1) & 3])
            else:
                print(time, "other", kind)


if __name__ == "__main__":
    main(sys.argv[1])
