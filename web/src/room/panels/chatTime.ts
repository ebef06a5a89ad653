/** A message's time as the local clock shows it, 24-hour hour and minute with two digits each. */
export function formatChatTime(timestamp: number): string {
  return new Date(timestamp).toLocaleTimeString('ru-RU', { hour: '2-digit', minute: '2-digit', hour12: false });
}
