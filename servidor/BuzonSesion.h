#pragma once
// The session user's own mailbox password, unpacked by the server, which alone holds the
// installation's key: the remote function "ClaveBuzonSesion" (docs/protocol.md).
#include <QString>

class TServidorAplicacion;

// The clear password of the logged-in user's mailbox (empty when none is stored). Throws
// EAppServerError without a login, over a channel others may read, or when the stored value does
// not open for this user.
QString ClaveBuzonDeLaSesion(TServidorAplicacion& servidor);
