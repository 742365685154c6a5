#!/usr/bin/env bash
# Runs a command with the address space laid out as without randomisation
# (setarch -R), where the system allows it, and as it is otherwise. The callers
# say why they need it.
# Usage: no-aslr.sh command [arguments...]
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
