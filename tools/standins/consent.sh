#!/usr/bin/env bash
# Stands in for the browser on the stand-ins' consent page: follows it to
# the program's loopback listener, as a user who allows everything would.
exec curl --silent --location --max-time 30 --output /dev/null "$1"
