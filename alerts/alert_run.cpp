#include "alerts/alert_run.h"

#include "alerts/alert_message.h"
#include "alerts/event_finder.h"
#include "alerts/hudson_outbox.h"
#include "alerts/netmail_outbox.h"

AlertRun::AlertRun(Run &run, const AlertSettings &settings) : run_(run), settings_(settings) {}

void AlertRun::findEvents(const LoopRecorder *loops) {
  ToldState::Load loaded = told_.load(run_.files, ToldState::kFileName);
  if (loaded == ToldState::Load::kUnreadable) {
    run_.complain(true, "Can not read file %s\n", ToldState::kFileName);
    return;
  }
  usable_ = true;
  next_ = told_;
  next_.pending.clear();
  events_ = ::findEvents(run_.areas, run_.settings.defaultRoot, loops, run_.today.dayNumber, settings_.days, next_);
}

std::unique_ptr<Outbox> AlertRun::outbox() const {
  if (settings_.place == AlertSettings::Place::kHudson)
    return std::unique_ptr<Outbox>(new HudsonOutbox(run_.files, settings_.directory, settings_.board));
  return std::unique_ptr<Outbox>(new NetmailOutbox(run_.files, settings_.directory));
}

bool AlertRun::save(const ToldState &state) {
  if (state.save(run_.files, ToldState::kFileName)) return true;
  failed(std::string("can not write file ") + ToldState::kFileName);
  return false;
}

void AlertRun::failed(const std::string &why) {
  run_.complain(true, "Can not write alert to %s: %s\n", settings_.directory.c_str(), why.c_str());
}

bool AlertRun::tell() {
  if (!usable_) return false;
  std::unique_ptr<Outbox> box = outbox();
  std::string why;
  bool delivered = false;
  if (!told_.pending.empty()) {
    // Its events are already in the state as told.
    if (!box->deliver(told_.pending, why)) {
      failed(why);
      return false;
    }
    told_.pending.clear();
    delivered = true;
  }
  if (events_.empty()) return (!delivered && next_.text() == told_.text()) || save(next_);

  Addr node;
  node.set(static_cast<unsigned long>(settings_.zone ? settings_.zone : kAlertDefaultZone),
           static_cast<unsigned long>(run_.settings.defaultRoot.net),
           static_cast<unsigned long>(run_.settings.defaultRoot.node));
  Addr dest(node);
  if (settings_.toAddressGiven) dest.set(settings_.toZone, settings_.toNet, settings_.toNode, settings_.toPoint);
  std::string pending;
  if (!box->stage(alertMessage(events_, settings_.to, node, dest), pending, why)) {
    failed(why);
    return false;
  }
  next_.pending = pending;
  if (!save(next_)) {
    box->discard(pending);
    return false;
  }
  if (!box->deliver(pending, why)) {
    failed(why);
    return false;
  }
  if (run_.logFile)
    for (const AlertEvent &event : events_) run_.logFile->put("Alert: %s\n", event.line().c_str());
  next_.pending.clear();
  // Failing here costs nothing: the next run finds the message delivered.
  next_.save(run_.files, ToldState::kFileName);
  return true;
}
