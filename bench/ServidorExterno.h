#pragma once
// The real service program (quorvex-servidor) in a process of its own, for benchmarks that measure
// it from outside as a client on another machine would: started on a database with --port 0, its
// port read from what it prints, its resident memory read from /proc, stopped with SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Excepciones.h"
#include "Motor.h"

extern char** environ;

// The program next to this build's benchmarks, or QVX_SERVIDOR.
inline QString ProgramaServidor() {
  const QString e = qEnvironmentVariable("QVX_SERVIDOR");
  if (!e.isEmpty()) return e;
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../apps/servidor/quorvex-servidor"));
}

// A line of /proc/<pid>/status ("VmRSS", "VmHWM", "Threads"), its number (kB for memory); -1 when gone.
inline long LineaEstado(pid_t pid, const char* clave) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray buscado = QByteArray(clave) + ':';
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith(buscado)) return l.mid(buscado.size()).trimmed().split(' ').value(0).toLong();
  return -1;
}

class TServidorExterno {
 public:
  // Starts the program on `cfg` (its password, if any, through PGPASSWORD, never on the command
  // line) with `extra` arguments; throws with the program's own output when it does not come up.
  TServidorExterno(const TConfigMotor& cfg, const QStringList& extra) {
    const QString programa = ProgramaServidor();
    if (!QFile::exists(programa)) throw Exception(QStringLiteral("No está el programa del servidor: %1").arg(programa));
    FRegistro = FDir.filePath(QStringLiteral("servidor.log"));
    QStringList args{QStringLiteral("--db"), cfg.Url(false), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")};
    args += extra;
    std::vector<std::string> a{programa.toStdString()};
    for (const QString& s : args) a.push_back(s.toStdString());
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e;
    for (char** p = environ; *p; ++p)
      if (std::strncmp(*p, "PGPASSWORD=", 11) != 0) e.emplace_back(*p);
    if (!cfg.Clave.isEmpty()) e.push_back("PGPASSWORD=" + cfg.Clave.toStdString());
    std::vector<char*> envp;
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    const QByteArray registro = QFile::encodeName(FRegistro);
    const int fd = ::open(registro.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw Exception(QStringLiteral("No se pudo crear %1").arg(FRegistro));
    FPid = ::fork();
    if (FPid == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(fd);
    if (FPid < 0) throw Exception(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const QRegularExpression escuchando(QStringLiteral("Escuchando: https?://[^ ]*:(\\d+)/"));
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limite) {
      const QRegularExpressionMatch m = escuchando.match(Registro());
      if (m.hasMatch()) {
        FPuerto = m.captured(1).toInt();
        return;
      }
      if (!Vivo()) throw Exception(QStringLiteral("El servidor terminó al iniciar (%1):\n%2").arg(ComoTermino(), Registro()));
      QThread::msleep(20);
    }
    Detener(5000);
    throw Exception(QStringLiteral("El servidor no empezó a escuchar en 120 s:\n%1").arg(Registro()));
  }
  ~TServidorExterno() { Detener(30000); }
  TServidorExterno(const TServidorExterno&) = delete;
  TServidorExterno& operator=(const TServidorExterno&) = delete;

  int Puerto() const { return FPuerto; }
  pid_t Pid() const { return FPid; }

  bool Vivo() {
    if (FTerminado) return false;
    int st = 0;
    if (::waitpid(FPid, &st, WNOHANG) == FPid) {
      FTerminado = true;
      FEstado = st;
      return false;
    }
    return true;
  }
  QString ComoTermino() const {
    if (!FTerminado) return QStringLiteral("sigue en marcha");
    if (WIFSIGNALED(FEstado)) return QStringLiteral("señal %1").arg(WTERMSIG(FEstado));
    return QStringLiteral("código %1").arg(WEXITSTATUS(FEstado));
  }

  double RssMb() const { return double(LineaEstado(FPid, "VmRSS")) / 1024.0; }
  double PicoMb() const { return double(LineaEstado(FPid, "VmHWM")) / 1024.0; }
  long Hilos() const { return LineaEstado(FPid, "Threads"); }
  long Descriptores() const { return long(QDir(QStringLiteral("/proc/%1/fd").arg(FPid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

  QString Registro() const {
    QFile f(FRegistro);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
  }
  int VecesEnRegistro(const QString& texto) const { return int(Registro().count(texto)); }

  // SIGTERM, then SIGKILL if it has not ended within `ms`. True when it stopped by itself.
  bool Detener(int ms) {
    if (!Vivo()) return !WIFSIGNALED(FEstado);
    ::kill(FPid, SIGTERM);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < limite) {
      if (!Vivo()) return true;
      QThread::msleep(20);
    }
    ::kill(FPid, SIGKILL);
    int st = 0;
    ::waitpid(FPid, &st, 0);
    FTerminado = true;
    FEstado = st;
    return false;
  }

 private:
  QTemporaryDir FDir;
  QString FRegistro;
  pid_t FPid = -1;
  int FPuerto = 0;
  bool FTerminado = false;
  int FEstado = 0;
};
