#pragma once
// The logged-in user's mailbox password as the server hands it over, already unpacked: the
// workstation needs no installation key. Used as stored (it carries no "`" mark).
#include <QString>

class IAppServer;

// Throws Exception with the server's message when it refuses (no login, a plain connection from
// another machine, a stored value that does not open for this user).
QString ClaveBuzonSesion(IAppServer& servidor);
