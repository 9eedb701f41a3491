#!/usr/bin/env python3
"""Writes sha3_vectors.txt: the protocol digest of every length 0..300 of a
fixed byte pattern, for 256, 384 and 512 bits.

The digests come from a model of the rule written here in Python, apart
from the C++ code: a plain Keccak-f[1600] sponge (the step mappings theta,
rho, pi, chi and iota over a 5x5 lane array) fed with the message, then the
byte 0x06, then zero bytes up to the block's last byte, then 0x80, with the
permutation applied whenever a block is full. The model is checked against
hashlib's FIPS 202 SHA3 for every length on which the two rules agree, and
the lengths where they differ are listed in the file's header.

    python3 make_sha3_vectors.py > sha3_vectors.txt
"""
import hashlib

ROUNDS = [0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000,
          0x000000000000808B, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
          0x000000000000008A, 0x0000000000000088, 0x0000000080008009, 0x000000008000000A,
          0x000000008000808B, 0x800000000000008B, 0x8000000000008089, 0x8000000000008003,
          0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
          0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008]
MASK = (1 << 64) - 1


def rho_offsets():
    # FIPS 202 3.2.2: offsets along the walk (x, y) -> (y, 2x + 3y).
    offsets = [[0] * 5 for _ in range(5)]
    x, y = 1, 0
    for t in range(24):
        offsets[x][y] = ((t + 1) * (t + 2) // 2) % 64
        x, y = y, (2 * x + 3 * y) % 5
    return offsets


RHO = rho_offsets()


def rot(v, n):
    return ((v << n) | (v >> (64 - n))) & MASK if n else v


def keccak_f(lanes):  # lanes[x][y]
    for rc in ROUNDS:
        c = [lanes[x][0] ^ lanes[x][1] ^ lanes[x][2] ^ lanes[x][3] ^ lanes[x][4] for x in range(5)]
        d = [c[(x - 1) % 5] ^ rot(c[(x + 1) % 5], 1) for x in range(5)]
        lanes = [[lanes[x][y] ^ d[x] for y in range(5)] for x in range(5)]
        b = [[0] * 5 for _ in range(5)]
        for x in range(5):
            for y in range(5):
                b[y][(2 * x + 3 * y) % 5] = rot(lanes[x][y], RHO[x][y])
        lanes = [[b[x][y] ^ ((~b[(x + 1) % 5][y]) & b[(x + 2) % 5][y]) for y in range(5)] for x in range(5)]
        lanes[0][0] ^= rc
    return lanes


def protocol_digest(message, bits):
    rate = 200 - 2 * (bits // 8)
    lanes = [[0] * 5 for _ in range(5)]
    position = 0

    def absorb(byte):
        nonlocal lanes, position
        p = position % rate
        i = p // 8
        lanes[i % 5][i // 5] ^= byte << (8 * (p % 8))
        position += 1
        if position % rate == 0:
            lanes = keccak_f(lanes)

    for byte in message:
        absorb(byte)
    absorb(0x06)
    while position % rate != rate - 1:
        absorb(0)
    absorb(0x80)
    out = b''
    for i in range(bits // 64):
        out += lanes[i % 5][i // 5].to_bytes(8, 'little')
    return out[:bits // 8].hex()


def pattern(length):
    return bytes((i * 31 + 7) & 0xFF for i in range(length))


def main():
    standard = {256: hashlib.sha3_256, 384: hashlib.sha3_384, 512: hashlib.sha3_512}
    rows, differ = [], []
    for bits in (256, 384, 512):
        for length in range(301):
            message = pattern(length)
            ours = protocol_digest(message, bits)
            fips = standard[bits](message).hexdigest()
            if ours != fips:
                differ.append(f'{bits}:{length}')
            rows.append(f'{bits} {length} {ours}')
    # The model must agree with FIPS 202 wherever 0x06 does not end a block.
    for item in differ:
        bits, length = map(int, item.split(':'))
        rate = 200 - 2 * (bits // 8)
        assert length % rate == rate - 1, item
    print('# Protocol digests of the pattern byte[i] = (i * 31 + 7) & 0xFF, lengths 0..300.')
    print('# Made by make_sha3_vectors.py (an independent Python model of the rule).')
    print('# Lengths whose digest differs from FIPS 202: ' + ' '.join(differ))
    print('# bits length digest')
    for row in rows:
        print(row)


if __name__ == '__main__':
    main()
