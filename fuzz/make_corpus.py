#!/usr/bin/env python3
"""Writes the seed corpus of the lookup fuzzer (fuzz/corpus/): one input per path through a
lookup, laid out as lookup_fuzzer.cpp reads them. Run it again after changing the layout."""
import os
import struct

PLAIN = ["empty", "null", "i2", "i4", "r4", "r8", "cy", "date", "error", "bool", "decimal", "i1",
         "ui1", "ui2", "ui4", "i8", "ui8", "int", "uint", "refused"]
DEFAULT = {name: index for index, name in enumerate(PLAIN)}
DEFAULT.update({"text": len(PLAIN), "null_text": len(PLAIN) + 1, "dispatch": len(PLAIN) + 2,
                "null_dispatch": len(PLAIN) + 3, "unknown": len(PLAIN) + 6})
BY_REFERENCE = 0x80
ANSWER = {"none": 0, "null": 1, "integer": 2, "error": 3, "text": 4, "null_text": 5,
          "null_dispatch": 6, "null_unknown": 7, "object": 8, "throws": 9}
RESULT = {"ok": 0, "s_false": 3, "exception": 4, "e_fail": 5}
SUBID = {"none": 0, "super": 1, "text": 2, "integer": 3, "fails": 4}
NULL_NAME = 0x80
FAULT = {"forget": 1, "refuse": 2, "unregistered": 4, "allocation": 8, "copy": 16,
         "name_lookup": 32, "invoke": 64, "no_com": 128}


def seed(name, default="i4", value=5, answer="none", integer=0, result="ok", subid="none",
         null_name=False, faults=(), nth_allocation=0, nth_copy=0, nth_call=0, text=b"",
         by_reference=False):
    flags = sum(FAULT[f] for f in faults)
    kind = DEFAULT[default] | (BY_REFERENCE if by_reference else 0)
    data = bytes([kind]) + struct.pack("<q", value)
    data += bytes([ANSWER[answer]]) + struct.pack("<i", integer)
    data += bytes([RESULT[result], SUBID[subid] | (NULL_NAME if null_name else 0), flags,
                   nth_allocation, nth_copy, nth_call, len(text)]) + text
    return data + name


SEEDS = {
    "string-answer": seed(b"Region", answer="text", text=b"eu-west"),
    "empty-answer-string-default": seed(b"Missing", default="text", text=b"fallback"),
    "log-status-super": seed(b"LogStatus", answer="integer", integer=7, subid="super"),
    "log-status-almost-super": seed(b"LogStatus", answer="integer", integer=7, subid="text",
                                    text=b"Super"),
    "log-status-lower-case": seed(b"logstatus", answer="integer", integer=7, subid="super"),
    "log-status-subid-fails": seed(b"LogStatus", subid="fails", default="text", text=b"x"),
    "failing-call": seed(b"Broken", result="exception", default="text", text=b"fallback"),
    "s-false-with-answer": seed(b"Region", answer="text", result="s_false", text=b"half"),
    "not-registered": seed(b"Region", default="text", text=b"fallback", faults=("unregistered",)),
    "creation-refused": seed(b"Region", answer="integer", faults=("refuse",)),
    "unknown-member": seed(b"Region", answer="integer", faults=("forget",)),
    "no-com": seed(b"Region", answer="integer", faults=("no_com",)),
    "null-answer": seed(b"Region", answer="null"),
    "error-answer": seed(b"Region", answer="error", integer=-2147467259),
    "null-string-answer": seed(b"Region", answer="null_text"),
    "null-dispatch-answer": seed(b"Region", answer="null_dispatch"),
    "null-unknown-answer": seed(b"Region", answer="null_unknown"),
    "object-answer": seed(b"Session", answer="object"),
    "component-throws": seed(b"Region", answer="throws"),
    "null-name": seed(b"", null_name=True, answer="text", text=b"for nobody"),
    "empty-name": seed(b"", answer="integer", integer=3),
    "windows-1252-name": seed(b"Pr\x80is\xe9", answer="text", text=b"\x80\x9f\xff"),
    "refused-default": seed(b"Missing", default="refused"),
    "null-string-default": seed(b"Missing", default="null_text"),
    "object-default": seed(b"Missing", default="dispatch"),
    "unknown-default": seed(b"Missing", default="unknown"),
    "eight-byte-default": seed(b"Missing", default="i8", value=-(2**62)),
    "decimal-default": seed(b"Missing", default="decimal", value=123456789),
    "by-reference-default": seed(b"Missing", default="i4", value=0x7F00DEADBEEF, by_reference=True),
    "allocation-fault": seed(b"Region", answer="text", text=b"eu-west", faults=("allocation",),
                             nth_allocation=2),
    "copy-fault-on-default": seed(b"Missing", default="text", text=b"fallback",
                                  faults=("copy",), nth_copy=2),
    "second-name-lookup-fails": seed(b"LogStatus", answer="integer", subid="text", text=b"no",
                                     faults=("name_lookup",), nth_call=1),
    "second-invoke-fails": seed(b"LogStatus", answer="integer", subid="text", text=b"no",
                                faults=("invoke",), nth_call=1),
}

if __name__ == "__main__":
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(corpus, exist_ok=True)
    for label, data in SEEDS.items():
        with open(os.path.join(corpus, label), "wb") as out:
            out.write(data)
