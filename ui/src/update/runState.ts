// The state that the update run and the verifications write and the home screen shows. It lives
// outside any screen: a run goes on after the screen is left and is shown again when it reopens.
import { emptyProgress, type ProgressRecord } from './types';

/** Where a check of the files on disk stands: files and bytes examined so far, of how many. */
export interface CheckProgress {
  files: number;
  totalFiles: number;
  bytes: number;
  totalBytes: number;
  startTime: number;
}

/** A download attempt failed and the next one waits: why, in the player's words, and when it starts (ms). */
export interface RetryNotice {
  text: string;
  at: number;
}

/** How the latest verification ended, as the verification dialog shows it. */
export interface VerificationOutcome {
  ok: boolean;
  text: string;
}

export interface RunState {
  /** "" until the version record has been read. */
  localVersion: string;
  /** "" until the server's manifest has been read. */
  serverVersion: string;
  /** Why the server's version could not be checked at the latest try; null once it could. */
  serverVersionError: string | null;
  running: boolean;
  /** When the latest run or verification started (ms); 0 = none yet. */
  startTime: number;
  gameRunning: boolean;
  blocked: boolean;
  currentFile: string;
  filePercent: number;
  totalPercent: number;
  progress: ProgressRecord;
  errorText: string | null;
  retryCounter: number;
  /** Set while files on disk are being checked (update run or verification). */
  checkProgress: CheckProgress | null;
  verificationOutcome: VerificationOutcome | null;
  /** Smoothed download speed in bytes per second. */
  speed: number;
  speedSample: { bytes: number; time: number };
  /** The host's download controls: the game downloads paused, and their total rate (bytes/s, 0 = none). */
  downloadsPaused: boolean;
  downloadLimit: number;
  /** Set from a failed download attempt until bytes land again or the run ends. */
  retryNotice: RetryNotice | null;
}

export function initialRunState(): RunState {
  return {
    localVersion: '',
    serverVersion: '',
    serverVersionError: null,
    running: false,
    startTime: 0,
    gameRunning: false,
    blocked: false,
    currentFile: '',
    filePercent: 0,
    totalPercent: 0,
    progress: emptyProgress(),
    errorText: null,
    retryCounter: 0,
    checkProgress: null,
    verificationOutcome: null,
    speed: 0,
    speedSample: { bytes: 0, time: 0 },
    downloadsPaused: false,
    downloadLimit: 0,
    retryNotice: null,
  };
}

export const SPEED_SAMPLE_MS = 1000;

/**
 * Speed sampling, applied whenever `running` or `totalBytesDownloaded` changes: at most one sample per
 * second, smoothed as 0.7 x old + 0.3 x new (the first sample taken as it is).
 */
export function sampleSpeed(state: RunState, now: number): Pick<RunState, 'speed' | 'speedSample'> {
  if (!state.running) return { speed: 0, speedSample: { bytes: 0, time: 0 } };
  const bytes = state.progress.totalBytesDownloaded;
  const { speed, speedSample } = state;
  if (bytes <= 0) return { speed, speedSample };
  if (speedSample.time === 0) return { speed, speedSample: { bytes, time: now } };
  const elapsed = now - speedSample.time;
  if (elapsed <= SPEED_SAMPLE_MS) return { speed, speedSample };
  let next = speed;
  if (bytes > speedSample.bytes) {
    const sample = ((bytes - speedSample.bytes) / elapsed) * 1000;
    next = speed === 0 ? sample : 0.7 * speed + 0.3 * sample;
  }
  return { speed: next, speedSample: { bytes, time: now } };
}

type Listener = () => void;

/** A small external store for useSyncExternalStore. */
export class RunStore {
  private state: RunState = initialRunState();
  private readonly listeners = new Set<Listener>();

  getState = (): RunState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(partial: Partial<RunState>): void {
    const previous = this.state;
    let next = { ...previous, ...partial };
    // Time without bytes (a pause, a wait for the server) is no sample of the speed: the next sample
    // starts when bytes flow again, and the speed until then is the one they last flowed at.
    if ((next.downloadsPaused && !previous.downloadsPaused) || (next.retryNotice !== null && previous.retryNotice === null)) {
      next.speedSample = { bytes: 0, time: 0 };
    }
    if (
      next.running !== previous.running ||
      next.progress.totalBytesDownloaded !== previous.progress.totalBytesDownloaded
    ) {
      next = { ...next, ...sampleSpeed(next, Date.now()) };
    }
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  setProgress(partial: Partial<ProgressRecord>): void {
    this.set({ progress: { ...this.state.progress, ...partial } });
  }
}

/**
 * Seconds left in a check, once it can be told: after a second of work and some bytes examined, from
 * the rate so far. Null before that.
 */
export function checkSecondsLeft(check: CheckProgress, now: number): number | null {
  const elapsed = (now - check.startTime) / 1000;
  if (elapsed < 1 || check.bytes <= 0 || check.totalBytes <= check.bytes) return null;
  return ((check.totalBytes - check.bytes) / check.bytes) * elapsed;
}
