#!/usr/bin/env bash
# Fails when the given object files or static libraries hold a 32- or 64-byte vector move
# that requires an aligned memory operand (vmovdqa, vmovaps, vmovapd, their AVX-512 forms
# and the non-temporal moves). GCC for 64-bit Windows aligns the stack to 16 bytes only,
# so such a move on a spilled register faults; the kernels are built so that every move
# is the unaligned form. Also fails when the files hold no 32- or 64-byte register at all,
# so that a build without the kernels cannot pass unseen.
# Usage: scripts/check-vector-moves.sh OBJDUMP FILE...
set -euo pipefail

objdump="$1"
shift
listing="$("$objdump" -d --no-show-raw-insn "$@")"
if ! grep -qE '%[yz]mm' <<<"$listing"; then
  echo "check-vector-moves: no 32- or 64-byte vector code in $*" >&2
  exit 1
fi
aligned="$(grep -E '[[:space:]]v?mov(dqa|dqa32|dqa64|aps|apd|ntdq|ntdqa|ntps|ntpd)[[:space:]].*%[yz]mm' \
  <<<"$listing" | grep -F '(' || true)"
if [ -n "$aligned" ]; then
  echo "check-vector-moves: aligned vector moves to or from memory in $*:" >&2
  head -20 <<<"$aligned" >&2
  exit 1
fi
echo "check-vector-moves: only unaligned 32- and 64-byte moves in $*"
