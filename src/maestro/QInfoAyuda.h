#pragma once
// Information links on labels of a record view: a click on a linked label opens another program of
// the suite, a function of a host library, or a web page, on the record that the label identifies.
// The record is read through the label's buddy, a data-aware control that declares the Qt
// properties "DataSource" (TDataSource*) and "DataField" (QString), as every one of ours does.
// Linked labels show the hand cursor, turn blue under the mouse or with the keyboard focus (they
// join the Tab chain) and run their link on a left click, Return, Enter or Space.
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "QOrTexto.h"

class QLabel;
class TDataSet;
class TField;

// The C functions the links call in host libraries (texts are QOrString, see QOrTexto.h).
extern "C" {
// The program-update library (libqorsrlocal.so): brings the workstation copy of a program up to
// date; `programa` is the program's file name without folder.
typedef void (*QOrActProgServFn)(const QOrChar* programa);
// A library target's entry "F<file name without extension>": `tareas` is the host's task window
// (0 when none), `comando` the target's parameters, a blank and the condition in double quotes.
typedef void (*QOrFuncionVinculoFn)(quintptr tareas, const QOrChar* comando);
}

inline constexpr const char* KBibliotecaActualizacion = "qorsrlocal.dll";

// One linked label.
class TInfoAyudaControls {
 public:
  QPointer<QLabel> ObjetoLabel;
  QString Path;        // program file, library file or web address
  QString Parametros;  // for library targets
  quintptr HandleTareas = 0;
};

class TQInfoAyuda : public QObject {
  Q_OBJECT
 public:
  explicit TQInfoAyuda(QObject* owner = nullptr);
  ~TQInfoAyuda() override;

  // Pairs the i-th parameter name of `campos` with the i-th field name of `llaves` (both lists
  // ended by ';', "cod_empl;nro_cont" and "COD_EMPL;NRO_CONT") into the label's key text
  // "cod_empl,COD_EMPL;nro_cont,NRO_CONT;". Plain labels only; an empty key text is not stored.
  void CrearLlavesInformacion(const QString& campos, const QString& llaves, QLabel* label);
  // The label's key text, empty when it has none.
  QString LlaveInformacion(const QLabel* label) const;

  // With as many paths as labels: drops the earlier links (the labels look and behave as before),
  // links every plain label to its path (labels whose path is null or empty stay unlinked) and
  // assigns the events. False, and nothing changes, when the counts differ.
  bool AsignarEventosMouseDown(const QList<QLabel*>& labels, const QVariantList& paths);
  // The same for targets that carry parameters: each target a list {path, parameters}. Entries
  // without a path are skipped, as is an entry that cannot be read.
  bool AsignarEventosMouseDownDLL(const QList<QLabel*>& labels, quintptr tareas, const QVariantList& destinos);
  // Hand cursor, blue under the mouse, window-text colour when it leaves, the link on a click.
  void AsignarEventosMouseControls();
  // Adds the link record of a label.
  TInfoAyudaControls* GenerarInfoLabels(QLabel* label, const QString& path, quintptr tareas, const QString& parametros);

  const std::vector<std::unique_ptr<TInfoAyudaControls>>& ListaObjetosControls() const { return FListaObjetosControls; }
  const TInfoAyudaControls* Vinculo(const QLabel* label) const;

  // The condition sent to the target for the label's current record (see the source for its form).
  QString Condicion(const QLabel* label) const;
  // Runs the label's link (what a click does); false when the label carries none. Raises.
  bool EjecutarVinculo(QLabel* label);

  // Runs when a link fails, with its message; without one the message is shown.
  std::function<void(const QString&)> OnErrorVinculo;

  // The dataset and field a label's buddy is bound to (nullptr when it is bound to none).
  static TDataSet* DataSetDe(const QLabel* label);
  static TField* CampoDe(const QLabel* label);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct TAspecto {
    QPointer<QLabel> Label;
    QPalette Paleta;
    Qt::CursorShape Cursor;
    bool TeniaCursor;
    Qt::FocusPolicy Foco;
  };
  void LimpiarVinculos();
  void Resaltar(QLabel* label, bool si);
  void Click(QLabel* label);
  TInfoAyudaControls* VinculoDe(const QObject* o) const;

  quint8 FByIntervalo = 0;
  quint8 gByPunteroCola = 0;
  std::vector<std::unique_ptr<TInfoAyudaControls>> FListaObjetosControls;
  QList<QPair<QPointer<QLabel>, QString>> ListaObjetosLLaves;
  QList<TAspecto> FAspectos;  // how each linked label looked before it was linked
};
