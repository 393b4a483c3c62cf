#!/usr/bin/env python3
"""Reads and writes zlib compressed records with Python's own zlib, so that
the project's record code is checked against an independent implementation.

Record: 4-byte id, u32 size, u32 Adler-32 of the 4 size bytes, zlib stream.

  zlib_record.py decode ID RECORD OUT [RECORD OUT ...]
      check each head, inflate, write the bytes
  zlib_record.py encode ID LEVEL IN RECORD [LEVEL IN RECORD ...]
      write each input as a record at that deflate level
Several files go in one call: starting Python is the slow part.
"""
import struct
import sys
import zlib


def decode(record_path, out_path, rid):
    data = open(record_path, "rb").read()
    if data[:4] != rid.encode("latin-1"):
        sys.exit("wrong id")
    size, head = struct.unpack_from("<II", data, 4)
    if zlib.adler32(data[4:8]) != head:
        sys.exit("wrong head check")
    d = zlib.decompressobj()
    body = d.decompress(data[12:])
    if not d.eof:
        sys.exit("zlib stream not complete")
    if d.unused_data:
        sys.exit("bytes after the zlib stream")
    if len(body) != size:
        sys.exit("size %d, inflated %d" % (size, len(body)))
    open(out_path, "wb").write(body)


def encode(in_path, record_path, rid, level):
    body = open(in_path, "rb").read()
    size = struct.pack("<I", len(body))
    head = rid.encode("latin-1") + size + struct.pack("<I", zlib.adler32(size))
    open(record_path, "wb").write(head + zlib.compress(body, level))


if __name__ == "__main__":
    mode, rid, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    if mode == "decode":
        for i in range(0, len(args), 2):
            decode(args[i], args[i + 1], rid)
    else:
        for i in range(0, len(args), 3):
            encode(args[i + 1], args[i + 2], rid, int(args[i]))
