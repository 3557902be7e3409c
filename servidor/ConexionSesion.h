#pragma once
// Every connection a server session runs client text on is opened here, with the same set-up: the
// session's own connection and, on SQLite, the read connections its half-read cursors live on.
// Whatever the database must give client text (the authorizer and its progress handler, the
// client views, the session's functions and triggers) goes into AbrirConexionSesion, so that no
// kind of connection of the session goes without it.
#include <QtGlobal>
#include <memory>

#include "Motor.h"

// Opens a connection for a server session on `config`. Throws EDatabaseError when it cannot.
std::unique_ptr<TMotor> AbrirConexionSesion(const TConfigMotor& config, const TEsquema& esquema = TEsquema::Quorvex());

// Gives `otra`, another connection of the session on `sesion`, its user, the client's address and
// its companies.
void CopiarSesion(const TMotor& sesion, TMotor& otra);

// SQLite: how many transactions the session connections of this process have committed so far. A
// read connection whose snapshot began before a commit no longer sees the file as it is.
quint64 CommitsSQLite();
// Counts the commits of `m` too (AbrirConexionSesion does it for its own), and watches how large
// its write-ahead log grows.
void ContarCommitsSQLite(TMotor& m);

// SQLite: a read connection's snapshot keeps the log from being checkpointed past it, so the log
// grows while one is held. Past `bytes` (default 256 MB; 0: no limit) the snapshots begun before
// that commit must go: CorteWalSQLite() is the count of commits (CommitsSQLite) before which a
// half-read cursor is dropped by its session's next sweep.
void FijarLimiteWalSQLite(qint64 bytes);
qint64 LimiteWalSQLite();
quint64 CorteWalSQLite();
