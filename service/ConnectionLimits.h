#pragma once

// How long the service waits for a client, and how many connections it takes. A local user can reach the
// port: whatever one client does (connect and stay silent, send a head a byte at a time, stop halfway
// through a body), the others keep being served.
struct ConnectionLimits
{
    // A TLS handshake that has not finished by then is dropped.
    int handshakeTimeoutMs = 5000;
    // A connection without a request under way is closed after this long, so is one whose request head is
    // not whole this long after its first byte, and one whose body or answer moves no byte for this long.
    int idleTimeoutMs = 30000;
    // Connections one local user (or, failing that, one peer address) holds at a time; more are closed at once.
    int connectionsPerPeer = 128;
};
