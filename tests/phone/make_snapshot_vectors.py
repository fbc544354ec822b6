#!/usr/bin/env python3
"""Writes data/snapshot-vectors.json: known answers for the phone snapshot tests.

Computed without the code under test: AES comes from the openssl command-line tool (ECB for the
hash key and the tag mask, CTR for the keystream), GHASH is computed here, HMAC-SHA256 comes from
`openssl dgst`, SHA-256 from hashlib. Run it from any folder; it rewrites the file next to it.
"""

import hashlib
import json
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def openssl(args, data):
    return subprocess.run(["openssl"] + args, input=data, stdout=subprocess.PIPE, check=True).stdout


def aes_ecb(key, block):
    return openssl(["enc", "-aes-256-ecb", "-nopad", "-K", key.hex()], block)


def aes_ctr(key, counter_block, data):
    if not data:
        return b""
    return openssl(["enc", "-aes-256-ctr", "-K", key.hex(), "-iv", counter_block.hex()], data)


def gf_multiply(x, y):
    reduction = 0xE1 << 120
    product = 0
    for bit in range(127, -1, -1):
        if (x >> bit) & 1:
            product ^= y
        y = (y >> 1) ^ reduction if y & 1 else y >> 1
    return product


def ghash(hash_key, aad, ciphertext):
    def blocks(data):
        padded = data + b"\0" * (-len(data) % 16)
        return [int.from_bytes(padded[i:i + 16], "big") for i in range(0, len(padded), 16)]

    h = int.from_bytes(hash_key, "big")
    y = 0
    for block in blocks(aad) + blocks(ciphertext):
        y = gf_multiply(y ^ block, h)
    lengths = (len(aad) * 8 << 64) | (len(ciphertext) * 8)
    return gf_multiply(y ^ lengths, h)


def gcm_seal(key, nonce, plaintext):
    """Combined form: nonce, ciphertext, tag."""
    assert len(nonce) == 12
    hash_key = aes_ecb(key, b"\0" * 16)
    first_counter = nonce + (1).to_bytes(4, "big")
    ciphertext = aes_ctr(key, nonce + (2).to_bytes(4, "big"), plaintext)
    mask = int.from_bytes(aes_ecb(key, first_counter), "big")
    tag = (ghash(hash_key, b"", ciphertext) ^ mask).to_bytes(16, "big")
    return nonce + ciphertext + tag


def hmac_sha256_hex(key, message):
    out = openssl(["dgst", "-sha256", "-mac", "HMAC", "-macopt", "hexkey:" + key.hex()], message).decode()
    return out.strip().split("= ")[-1]


def self_check():
    # Test cases 13 and 14 of the standard GCM test vectors (zero key, zero nonce).
    key, nonce = b"\0" * 32, b"\0" * 12
    assert gcm_seal(key, nonce, b"")[12:].hex() == "530f8afbc74536b9a963b4f1c4cb738b"
    sealed = gcm_seal(key, nonce, b"\0" * 16)
    assert sealed[12:28].hex() == "cea7403d4d606b6e074ec5d3baf39d18"
    assert sealed[28:].hex() == "d0d1c8a799996bf0265b98b5d48ab919"


def compact(value, sort_keys=False):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False, sort_keys=sort_keys).encode()


def main():
    self_check()
    key_a = bytes(range(32))
    key_b = hashlib.sha256(b"brimlow test key b").digest()
    nonce = bytes.fromhex("000102030405060708090a0b")

    seals = []
    for name, plaintext in [
        ("empty", b""),
        ("short", b"{}"),
        ("unaligned", b"x" * 37),
        ("multiBlock", bytes(range(256)) * 3),
    ]:
        seals.append({"name": name, "key": key_a.hex(), "nonce": nonce.hex(), "plaintext": plaintext.hex(),
                      "combined": gcm_seal(key_a, nonce, plaintext).hex()})

    # A document written by another encoder, with fractions and an extra member that readers ignore.
    document = {
        "version": 1,
        "macs": {
            "9A0C4C2E-1F9B-4C47-8F3B-5D1F7A2B6C01": {
                "sentAt": 1700000000.25,
                "ignored": True,
                "limits": [
                    {"provider": "claude", "account": "default", "updatedAt": 1699999990.5,
                     "fiveHour": {"usedPercentage": 12.5, "resetsAt": 1700010000.75},
                     "sevenDay": {"usedPercentage": 40}, "planTier": "default_claude_max_5x",
                     "displayName": "회사"},
                    {"provider": "gemini", "account": "dropped", "updatedAt": 1},
                    {"provider": "codex", "account": "work", "updatedAt": 1699999000,
                     "recentUsageHistory": [{"updatedAt": 1699998700, "fiveHour": {"usedPercentage": 3},
                                             "fiveHourReset": False, "sevenDayReset": False}]},
                ],
            }
        },
    }
    document_nonce = bytes.fromhex("0f0e0d0c0b0a090807060504")
    sealed_document = {"key": key_b.hex(), "combined": gcm_seal(key_b, document_nonce, compact(document)).hex()}

    names = []
    for key in (key_a, key_b):
        names.append({"key": key.hex(),
                      "iPhone": "ls-" + hmac_sha256_hex(key, b"limits-v1"),
                      "android": "lp-" + hmac_sha256_hex(key, b"phone-limits-v1")})

    # Digests of the publish schedule: sorted keys, compact, dates as seconds since 1970. Every number
    # is a floating-point one, as the records hold them, so that both sides write "7.0".
    records = [{"provider": "claude", "account": "default", "updatedAt": 1700000000.5,
                "fiveHour": {"usedPercentage": 42.5, "resetsAt": 1700003600.0}},
               {"provider": "codex", "account": "work", "updatedAt": 1700000100.0,
                "sevenDay": {"usedPercentage": 7.0}, "planTier": "plus"}]
    digests = [
        {"name": "empty", "limits": [], "digest": hashlib.sha256(compact({"limits": []}, True)).hexdigest()},
        {"name": "two", "limits": records,
         "digest": hashlib.sha256(compact({"limits": records}, True)).hexdigest()},
        {"name": "unencodable", "digest": hashlib.sha256(b"").hexdigest()},
    ]

    out = {"seals": seals, "sealedDocument": sealed_document, "recordNames": names, "digests": digests}
    os.makedirs(os.path.join(HERE, "data"), exist_ok=True)
    with open(os.path.join(HERE, "data", "snapshot-vectors.json"), "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
