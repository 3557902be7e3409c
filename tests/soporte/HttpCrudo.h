#pragma once
// A bare HTTP/1.1 client on POSIX sockets for benchmarks and tests that talk to the service from outside:
// it sends exactly the bytes it is given (well-formed or not), reads one answer at a time, and says
// how a call failed (refused, reset, closed before an answer, out of time) instead of hiding it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace http {

using TReloj = std::chrono::steady_clock;

enum class TFallo { Ninguno, Conexion, Reinicio, Cierre, Tiempo };

inline const char* NombreFallo(TFallo f) {
  switch (f) {
    case TFallo::Ninguno: return "ok";
    case TFallo::Conexion: return "sin conexión";
    case TFallo::Reinicio: return "reset";
    case TFallo::Cierre: return "cerrada sin respuesta";
    case TFallo::Tiempo: return "sin respuesta a tiempo";
  }
  return "?";
}

struct TRespuesta {
  int Estado = 0;  // 0: no answer (see Fallo)
  TFallo Fallo = TFallo::Ninguno;
  QByteArray Cabeza;  // status line and headers, as they came
  QByteArray Cuerpo;
  bool CerrarTras = false;  // the server said Connection: close
};

inline int MsHasta(TReloj::time_point limite) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - TReloj::now()).count();
  return ms <= 0 ? 0 : int(std::min<long long>(ms, 1 << 30));
}

// A loopback source address of its own, 127.<grupo>.x.y (the whole of 127/8 is this machine): the
// service limits connections per client address, and a hostile client is not the good user's machine.
inline uint32_t Origen(int grupo, int i) {
  return (127u << 24) | (uint32_t(grupo & 255) << 16) | (uint32_t(i / 254 % 256) << 8) | uint32_t(i % 254 + 1);
}

// Binds `fd` to the source address `origen` (0: the system's choice), its port still left to connect.
inline bool Ligar(int fd, uint32_t origen) {
  if (origen == 0) return true;
  int si = 1;
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &si, sizeof si);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(origen);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

class TConexion {
 public:
  TConexion() = default;
  TConexion(const TConexion&) = delete;
  TConexion& operator=(const TConexion&) = delete;
  ~TConexion() { Cerrar(); }

  bool Abierta() const { return FFd >= 0; }
  int Fd() const { return FFd; }

  // Connects to 127.0.0.1:puerto within `ms`, from `origen` (see Origen) when it is not 0.
  TFallo Abrir(int puerto, int ms, uint32_t origen = 0) {
    Cerrar();
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FFd < 0) return TFallo::Conexion;
    if (!Ligar(FFd, origen)) {
      Cerrar();
      return TFallo::Conexion;
    }
    int si = 1;
    setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &si, sizeof si);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(puerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (errno != EINPROGRESS) {
        Cerrar();
        return TFallo::Conexion;
      }
      pollfd p{FFd, POLLOUT, 0};
      if (::poll(&p, 1, ms) != 1) {
        Cerrar();
        return TFallo::Tiempo;
      }
      int err = 0;
      socklen_t n = sizeof err;
      getsockopt(FFd, SOL_SOCKET, SO_ERROR, &err, &n);
      if (err != 0) {
        Cerrar();
        return TFallo::Conexion;
      }
    }
    FResto.clear();
    return TFallo::Ninguno;
  }

  void Cerrar() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FResto.clear();
  }
  // Closed with a reset: a hostile client leaves no TIME-WAIT behind.
  void CerrarConReset() {
    if (FFd >= 0) {
      linger l{1, 0};
      setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    Cerrar();
  }

  // The server closed (or reset) this kept-alive connection while it was idle.
  bool CerradaPorElServidor() const {
    if (FFd < 0) return true;
    if (!FResto.isEmpty()) return false;
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    char c;
    const ssize_t n = ::recv(FFd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n <= 0;
  }

  TFallo Enviar(const char* datos, qsizetype n, TReloj::time_point limite) {
    qsizetype hecho = 0;
    while (hecho < n) {
      const ssize_t k = ::send(FFd, datos + hecho, size_t(n - hecho), MSG_NOSIGNAL);
      if (k > 0) {
        hecho += k;
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{FFd, POLLOUT, 0};
        const int r = ::poll(&p, 1, MsHasta(limite));
        if (r == 0) return TFallo::Tiempo;
        continue;
      }
      return errno == ECONNRESET || errno == EPIPE ? TFallo::Reinicio : TFallo::Cierre;
    }
    return TFallo::Ninguno;
  }
  TFallo Enviar(const QByteArray& b, TReloj::time_point limite) { return Enviar(b.constData(), b.size(), limite); }

  // One answer: status, headers, then the body by Content-Length, chunks or up to the close.
  TRespuesta Leer(TReloj::time_point limite) {
    TRespuesta r;
    qsizetype fin = -1;
    while ((fin = FResto.indexOf("\r\n\r\n")) < 0) {
      if (const TFallo f = Recibir(limite); f != TFallo::Ninguno) {
        r.Fallo = f;
        return r;
      }
    }
    const QByteArray cabeza = FResto.left(fin);
    r.Cabeza = cabeza;
    FResto.remove(0, fin + 4);
    const QList<QByteArray> lineas = cabeza.split('\n');
    const QList<QByteArray> estado = lineas.value(0).trimmed().split(' ');
    if (estado.size() < 2 || !estado[0].startsWith("HTTP/1.")) {
      r.Fallo = TFallo::Cierre;
      return r;
    }
    r.Estado = estado[1].toInt();
    qint64 largo = -1;
    bool trozos = false;
    for (qsizetype i = 1; i < lineas.size(); ++i) {
      const QByteArray l = lineas[i].trimmed();
      const qsizetype dp = l.indexOf(':');
      if (dp < 0) continue;
      const QByteArray nombre = l.left(dp).trimmed().toLower(), valor = l.mid(dp + 1).trimmed().toLower();
      if (nombre == "content-length") largo = valor.toLongLong();
      else if (nombre == "transfer-encoding") trozos = valor.contains("chunked");
      else if (nombre == "connection") r.CerrarTras = valor.contains("close");
    }
    auto tener = [&](qsizetype n) -> TFallo {
      while (FResto.size() < n)
        if (const TFallo f = Recibir(limite); f != TFallo::Ninguno) return f;
      return TFallo::Ninguno;
    };
    if (trozos) {
      for (;;) {
        qsizetype eol;
        while ((eol = FResto.indexOf("\r\n")) < 0)
          if (const TFallo f = Recibir(limite); f != TFallo::Ninguno) return Fallida(r, f);
        const qint64 n = FResto.left(eol).split(';').value(0).trimmed().toLongLong(nullptr, 16);
        FResto.remove(0, eol + 2);
        if (n == 0) {
          // Trailer lines up to the empty one.
          while ((eol = FResto.indexOf("\r\n")) != 0) {
            if (eol > 0) {
              FResto.remove(0, eol + 2);
              continue;
            }
            if (const TFallo f = Recibir(limite); f != TFallo::Ninguno) return Fallida(r, f);
          }
          FResto.remove(0, 2);
          break;
        }
        if (const TFallo f = tener(n + 2); f != TFallo::Ninguno) return Fallida(r, f);
        r.Cuerpo += FResto.left(n);
        FResto.remove(0, n + 2);
      }
    } else if (largo >= 0) {
      if (const TFallo f = tener(largo); f != TFallo::Ninguno) return Fallida(r, f);
      r.Cuerpo = FResto.left(largo);
      FResto.remove(0, largo);
    } else {
      for (;;) {
        const TFallo f = Recibir(limite);
        if (f == TFallo::Cierre) break;
        if (f != TFallo::Ninguno) return Fallida(r, f);
      }
      r.Cuerpo = FResto;
      FResto.clear();
      r.CerrarTras = true;
    }
    return r;
  }

  TRespuesta Pedir(const QByteArray& peticion, TReloj::time_point limite) {
    if (const TFallo f = Enviar(peticion, limite); f != TFallo::Ninguno) {
      // The server may have answered and closed before taking everything (a refused body).
      TRespuesta r = Leer(limite);
      if (r.Estado == 0) r.Fallo = f;
      return r;
    }
    return Leer(limite);
  }

 private:
  static TRespuesta Fallida(TRespuesta& r, TFallo f) {
    // Headers came but the body did not: the answer is incomplete.
    r.Fallo = f;
    return r;
  }
  TFallo Recibir(TReloj::time_point limite) {
    char buf[65536];
    for (;;) {
      const ssize_t k = ::recv(FFd, buf, sizeof buf, 0);
      if (k > 0) {
        FResto.append(buf, k);
        return TFallo::Ninguno;
      }
      if (k == 0) return TFallo::Cierre;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, MsHasta(limite)) == 0) return TFallo::Tiempo;
        continue;
      }
      return errno == ECONNRESET ? TFallo::Reinicio : TFallo::Cierre;
    }
  }

  int FFd = -1;
  QByteArray FResto;
};

// A POST of the service's protocol (docs/protocol.md), with the token when there is one.
inline QByteArray Peticion(const QByteArray& operacion, const QByteArray& cuerpo, const QByteArray& token = {},
                           bool mantener = true) {
  QByteArray r = "POST /api/v1/" + operacion + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  if (!token.isEmpty()) r += "Authorization: Bearer " + token + "\r\n";
  if (!mantener) r += "Connection: close\r\n";
  r += "Content-Length: " + QByteArray::number(cuerpo.size()) + "\r\n\r\n" + cuerpo;
  return r;
}

// One call on a new connection, closed after the answer.
inline TRespuesta Llamar(int puerto, const QByteArray& peticion, int ms, uint32_t origen = 0) {
  const auto limite = TReloj::now() + std::chrono::milliseconds(ms);
  TConexion c;
  if (const TFallo f = c.Abrir(puerto, ms, origen); f != TFallo::Ninguno) {
    TRespuesta r;
    r.Fallo = f;
    return r;
  }
  return c.Pedir(peticion, limite);
}

}  // namespace http
