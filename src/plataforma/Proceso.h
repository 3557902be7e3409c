#pragma once
// Process-wide settings every program of the system applies first thing in main().

// With TZ unset, glibc reads /etc/localtime again on every local-time conversion, and packets
// convert hundreds of thousands of date-times: name the same zone once, read once. A TZ set
// to anything, even empty (UTC for glibc), is the user's and stays.
void PrepararProceso();
