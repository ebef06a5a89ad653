import type { Employee } from '../api/types';
import { texts } from '../lib/texts';

const STORED_NAME_KEY = 'zc_display_name';

/** The name sent on a join: the employee's, else the typed one, else "Гость". */
export function displayNameFor(me: Employee | null, typed: string): string {
  return me?.name || typed.trim() || texts.guestName;
}

export function readStoredName(): string {
  try {
    return window.localStorage.getItem(STORED_NAME_KEY) ?? '';
  } catch {
    return ''; // storage may be switched off
  }
}

export function storeName(name: string): void {
  try {
    window.localStorage.setItem(STORED_NAME_KEY, name);
  } catch {
    // storage may be switched off; the join goes on
  }
}
