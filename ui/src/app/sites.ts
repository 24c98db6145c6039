// The outside web addresses the front end links to.

declare const __TUNVALE_TABAREA_SITE__: string | undefined;

/** The program's web site, as the account strip's link names it. */
export const PROGRAM_SITE_NAME = 'tunvale.com';
/** The sign-up page of the program's web site, opened in the system browser with open_url. */
export const SIGN_UP_PAGE = 'https://tunvale.com/signup';

/**
 * The TabArea web site, a setting of the build (TUNVALE_TABAREA_SITE); empty when the build
 * names none, and the panel then shows no link.
 */
export const TABAREA_SITE: string = typeof __TUNVALE_TABAREA_SITE__ === 'string' ? __TUNVALE_TABAREA_SITE__ : '';
