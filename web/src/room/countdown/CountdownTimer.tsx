import { roomTexts } from '../roomTexts';
import { countdownTitle, formatCountdown, WARN_SECONDS } from './countdown';

export interface CountdownTimerProps {
  secondsLeft: number;
  guestRoom: boolean;
  guestTtlMinutes: number | null;
}

export function CountdownTimer({ secondsLeft, guestRoom, guestTtlMinutes }: CountdownTimerProps) {
  const className = secondsLeft <= WARN_SECONDS ? 'zc-timer zc-timer--warn' : 'zc-timer';
  return (
    <span className={className} title={countdownTitle(guestRoom, guestTtlMinutes)}>
      {roomTexts.timerPrefix + formatCountdown(secondsLeft)}
    </span>
  );
}
