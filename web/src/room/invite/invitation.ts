// The invitation's link and the text that goes to the clipboard.
import { roomTexts } from '../roomTexts';

/** The room name goes in as it is: the browser encodes it when the link is opened. */
export function inviteLink(origin: string, room: string, code: string | undefined): string {
  return `${origin}/room/${room}?code=${code ?? ''}`;
}

export function inviteText(productName: string, room: string, link: string, code: string): string {
  return [
    productName,
    roomTexts.inviteRoomLine + room,
    roomTexts.inviteLinkLine + link,
    roomTexts.inviteCodeLine + code,
  ].join('\n');
}
