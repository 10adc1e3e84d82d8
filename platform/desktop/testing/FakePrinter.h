/*
 * Stands in for a printer by keeping a list of job records that tests read back. Beginning a job
 * appends an open record and returns a handle that knows its printer and the record's index. Draws
 * and the job's end are written through that handle, so the record stays readable after the handle
 * is destroyed. Handles must not outlive the printer, since even their destructor reads the
 * record.
 */
#pragma once

#include "engine/Error.h"
#include "platform/desktop/Printer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::platform::testing {

// A printer for tests that records every job: what was drawn where and how the job ended.
class FakePrinter final : public Printer {
  public:
    enum class JobState { Open, Finished, Aborted };

    struct Drawing {
        Picture picture;
        PageRect rect;
    };

    struct Job {
        JobState state = JobState::Open;
        std::vector<Drawing> drawings;
    };

    std::unique_ptr<PrintJob> begin() override {
        // Throws before a record is added, so a refused job leaves jobs() unchanged.
        if (m_beginFailure) {
            throw Error(*m_beginFailure);
        }
        m_jobs.emplace_back();
        return std::make_unique<FakeJob>(*this, m_jobs.size() - 1);
    }

    // The next begin() calls throw Error(message); nullopt makes them succeed again.
    void setBeginFailure(std::optional<std::string> message) { m_beginFailure = std::move(message); }
    // The next draw() calls throw Error(message).
    void setDrawFailure(std::optional<std::string> message) { m_drawFailure = std::move(message); }
    // The resolution the jobs report (600 unless set).
    void setDotsPerInch(double dpi) { m_dotsPerInch = dpi; }

    const std::vector<Job>& jobs() const { return m_jobs; }
    bool anyJobOpen() const {
        for (const Job& job : m_jobs) {
            if (job.state == JobState::Open) {
                return true;
            }
        }
        return false;
    }

  private:
    class FakeJob final : public PrintJob {
      public:
        FakeJob(FakePrinter& printer, std::size_t index) : m_printer(printer), m_index(index) {}
        // A handle destroyed without finish(), for example while an exception unwinds, marks its
        // job aborted; a finished job keeps its state.
        ~FakeJob() override {
            if (job().state == JobState::Open) {
                job().state = JobState::Aborted;
            }
        }
        FakeJob(const FakeJob&) = delete;
        FakeJob& operator=(const FakeJob&) = delete;

        void draw(const Picture& picture, const PageRect& rect) override {
            // Read at each draw, so a failure set midway also hits jobs already open. The failed
            // drawing is not recorded and the job stays open.
            if (m_printer.m_drawFailure) {
                throw Error(*m_printer.m_drawFailure);
            }
            job().drawings.push_back({picture, rect});
        }
        void finish() override { job().state = JobState::Finished; }
        double dotsPerInch() const override { return m_printer.m_dotsPerInch; }

      private:
        // Looked up by index each time, because a later begin() can reallocate m_jobs and leave a
        // stored reference dangling.
        Job& job() { return m_printer.m_jobs[m_index]; }
        FakePrinter& m_printer;
        std::size_t m_index;
    };

    std::vector<Job> m_jobs;
    std::optional<std::string> m_beginFailure;
    std::optional<std::string> m_drawFailure;
    double m_dotsPerInch = 600;
};

} // namespace tessellon::platform::testing
