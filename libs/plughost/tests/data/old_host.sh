#!/bin/sh
# A host from before the build identity: its hello reply has no "build".
while read -r line; do
  printf '\n\001ORPH {"ok":true}\n'
done
