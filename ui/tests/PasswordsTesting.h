#pragma once
// What the password store and dialog tests share: a secret store with one entry in
// memory, answering on the event loop like the real one, with a switch for each way
// the real one fails; and readable failure messages for the texts compared.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <ostream>

#include "PasswordStore.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace tervane {
inline void PrintTo(const StoredPassword& p, std::ostream* os) {
  *os << "{\"" << p.label.toStdString() << "\", \"" << p.password.toStdString() << "\"}";
}
}  // namespace tervane

namespace tervane::testing {

struct FakeSecrets {
  std::optional<QByteArray> entry;  // what the store holds
  bool available = true;            // false: no secret service answers
  bool refusesWrites = false;       // answers, but keeps nothing (a locked keyring)
  bool holdReads = false;           // a read waits until Release()
  int writes = 0;
  SecretStore::Done heldRead;

  void Release() {
    if (heldRead) std::exchange(heldRead, nullptr)(Answer(), entry.value_or(QByteArray()), {});
  }
  SecretStore::Result Answer() const {
    if (!available) return SecretStore::Result::Unavailable;
    return entry ? SecretStore::Result::Ok : SecretStore::Result::NotFound;
  }
};

// A QObject, so an answer due after the store is gone is dropped, as QtKeychain's are.
class FakeSecretStore : public QObject, public SecretStore {
 public:
  explicit FakeSecretStore(std::shared_ptr<FakeSecrets> state) : state_(std::move(state)) {}

  void Read(Done done) override {
    if (state_->holdReads) {
      state_->heldRead = std::move(done);
      return;
    }
    QTimer::singleShot(0, this, [s = state_, done = std::move(done)] {
      if (!s->available) return done(Result::Unavailable, {}, QStringLiteral("no secret service here"));
      done(s->Answer(), s->entry.value_or(QByteArray()), {});
    });
  }

  void Write(const QByteArray& data, Done done) override {
    QTimer::singleShot(0, this, [s = state_, data, done = std::move(done)] {
      ++s->writes;
      if (!s->available || s->refusesWrites)
        return done(Result::Unavailable, {}, QStringLiteral("the keyring is locked"));
      s->entry = data;
      done(Result::Ok, {}, {});
    });
  }

 private:
  std::shared_ptr<FakeSecrets> state_;
};

}  // namespace tervane::testing
