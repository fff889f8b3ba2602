// terraform-provider-peer: a yardstick for the benchmarks, never shipped. A minimal provider on
// the public Go plug-in SDK that makes the same requests for a project as quorvel_project, plus
// peer_null, a resource with one string attribute and no I/O.
package main

import (
	"bytes"
	"context"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"strings"

	"github.com/hashicorp/terraform-plugin-sdk/v2/diag"
	"github.com/hashicorp/terraform-plugin-sdk/v2/helper/schema"
	"github.com/hashicorp/terraform-plugin-sdk/v2/plugin"
)

func main() {
	plugin.Serve(&plugin.ServeOpts{ProviderFunc: provider})
}

type client struct {
	host  string
	token string
	http  *http.Client
}

func provider() *schema.Provider {
	return &schema.Provider{
		Schema: map[string]*schema.Schema{
			"access_token": {Type: schema.TypeString, Optional: true, Sensitive: true,
				DefaultFunc: schema.EnvDefaultFunc("QUORVEL_ACCESS_TOKEN", nil)},
			"api_host": {Type: schema.TypeString, Optional: true,
				DefaultFunc: schema.EnvDefaultFunc("QUORVEL_API_HOST", "http://127.0.0.1")},
		},
		ResourcesMap: map[string]*schema.Resource{
			"peer_project": resourceProject(),
			"peer_null":    resourceNull(),
		},
		ConfigureContextFunc: func(_ context.Context, d *schema.ResourceData) (interface{}, diag.Diagnostics) {
			return &client{
				host:  strings.TrimRight(d.Get("api_host").(string), "/"),
				token: d.Get("access_token").(string),
				http:  &http.Client{},
			}, nil
		},
	}
}

// do sends one API request; a non-2xx status is returned as an error with the status code.
func (c *client) do(ctx context.Context, method, path string, body interface{}, out interface{}) (int, error) {
	var reader io.Reader
	if body != nil {
		b, err := json.Marshal(body)
		if err != nil {
			return 0, err
		}
		reader = bytes.NewReader(b)
	}
	req, err := http.NewRequestWithContext(ctx, method, c.host+"/api/v2"+path, reader)
	if err != nil {
		return 0, err
	}
	req.Header.Set("Authorization", c.token)
	req.Header.Set("QV-API-Version", "20160426")
	req.Header.Set("Accept", "application/json")
	if body != nil {
		req.Header.Set("Content-Type", "application/json")
	}
	resp, err := c.http.Do(req)
	if err != nil {
		return 0, err
	}
	defer resp.Body.Close()
	data, err := io.ReadAll(resp.Body)
	if err != nil {
		return resp.StatusCode, err
	}
	if resp.StatusCode/100 != 2 {
		return resp.StatusCode, fmt.Errorf("%s %s: %d %s", method, path, resp.StatusCode, strings.TrimSpace(string(data)))
	}
	if out != nil && len(data) > 0 {
		return resp.StatusCode, json.Unmarshal(data, out)
	}
	return resp.StatusCode, nil
}

type environment struct {
	ID                 string   `json:"_id"`
	Key                string   `json:"key"`
	Name               string   `json:"name"`
	APIKey             string   `json:"apiKey"`
	MobileKey          string   `json:"mobileKey"`
	Color              string   `json:"color"`
	DefaultTTL         float64  `json:"defaultTtl"`
	SecureMode         bool     `json:"secureMode"`
	DefaultTrackEvents bool     `json:"defaultTrackEvents"`
	Tags               []string `json:"tags"`
}

type project struct {
	Key          string        `json:"key"`
	Name         string        `json:"name"`
	Tags         []string      `json:"tags"`
	Environments []environment `json:"environments"`
}

type patchOp struct {
	Op    string      `json:"op"`
	Path  string      `json:"path"`
	Value interface{} `json:"value"`
}

func resourceProject() *schema.Resource {
	envElem := &schema.Resource{Schema: map[string]*schema.Schema{
		"key":                  {Type: schema.TypeString, Computed: true},
		"name":                 {Type: schema.TypeString, Computed: true},
		"api_key":              {Type: schema.TypeString, Computed: true, Sensitive: true},
		"mobile_key":           {Type: schema.TypeString, Computed: true, Sensitive: true},
		"client_side_id":       {Type: schema.TypeString, Computed: true, Sensitive: true},
		"color":                {Type: schema.TypeString, Computed: true},
		"default_ttl":          {Type: schema.TypeInt, Computed: true},
		"secure_mode":          {Type: schema.TypeBool, Computed: true},
		"default_track_events": {Type: schema.TypeBool, Computed: true},
		"tags":                 {Type: schema.TypeSet, Computed: true, Elem: &schema.Schema{Type: schema.TypeString}},
	}}
	return &schema.Resource{
		Schema: map[string]*schema.Schema{
			"key":  {Type: schema.TypeString, Required: true, ForceNew: true},
			"name": {Type: schema.TypeString, Required: true},
			"tags": {Type: schema.TypeSet, Optional: true, Elem: &schema.Schema{Type: schema.TypeString}},
			// Optional as well, so that the SDK declares a block and the host hears that the keys
			// inside are sensitive (a computed-only list becomes one plain attribute, and the keys
			// would show in plans). Ours marks them, and the host's cost of carrying the marks
			// belongs in a fair comparison.
			"environments": {Type: schema.TypeList, Optional: true, Computed: true, Elem: envElem},
		},
		CreateContext: projectCreate,
		ReadContext:   projectRead,
		UpdateContext: projectUpdate,
		DeleteContext: projectDelete,
		Exists:        projectExists,
	}
}

func projectPath(key string) string { return "/projects/" + url.PathEscape(key) }

func projectCreate(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	c := m.(*client)
	key := d.Get("key").(string)
	body := map[string]interface{}{"name": d.Get("name").(string), "key": key}
	if _, err := c.do(ctx, "POST", "/projects", body, nil); err != nil {
		return diag.FromErr(err)
	}
	d.SetId(key)
	return projectUpdate(ctx, d, m)
}

func projectUpdate(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	c := m.(*client)
	tags := []string{}
	for _, t := range d.Get("tags").(*schema.Set).List() {
		tags = append(tags, t.(string))
	}
	ops := []patchOp{{"replace", "/name", d.Get("name").(string)}, {"replace", "/tags", tags}}
	if _, err := c.do(ctx, "PATCH", projectPath(d.Get("key").(string)), ops, nil); err != nil {
		return diag.FromErr(err)
	}
	return projectRead(ctx, d, m)
}

func projectRead(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	c := m.(*client)
	var p project
	status, err := c.do(ctx, "GET", projectPath(d.Get("key").(string)), nil, &p)
	if status == http.StatusNotFound {
		d.SetId("")
		return nil
	}
	if err != nil {
		return diag.FromErr(err)
	}
	envs := make([]interface{}, 0, len(p.Environments))
	for _, e := range p.Environments {
		envs = append(envs, map[string]interface{}{
			"key": e.Key, "name": e.Name, "api_key": e.APIKey, "mobile_key": e.MobileKey,
			"client_side_id": e.ID, "color": e.Color, "default_ttl": int(e.DefaultTTL),
			"secure_mode": e.SecureMode, "default_track_events": e.DefaultTrackEvents, "tags": e.Tags,
		})
	}
	_ = d.Set("key", p.Key)
	_ = d.Set("name", p.Name)
	_ = d.Set("tags", p.Tags)
	if err := d.Set("environments", envs); err != nil {
		return diag.FromErr(err)
	}
	return nil
}

func projectDelete(ctx context.Context, d *schema.ResourceData, m interface{}) diag.Diagnostics {
	c := m.(*client)
	if _, err := c.do(ctx, "DELETE", projectPath(d.Get("key").(string)), nil, nil); err != nil {
		return diag.FromErr(err)
	}
	return nil
}

func projectExists(d *schema.ResourceData, m interface{}) (bool, error) {
	c := m.(*client)
	status, err := c.do(context.Background(), "GET", projectPath(d.Get("key").(string)), nil, nil)
	if status == http.StatusNotFound {
		return false, nil
	}
	return err == nil, err
}

func resourceNull() *schema.Resource {
	return &schema.Resource{
		Schema: map[string]*schema.Schema{
			"value": {Type: schema.TypeString, Required: true},
		},
		CreateContext: func(_ context.Context, d *schema.ResourceData, _ interface{}) diag.Diagnostics {
			d.SetId(d.Get("value").(string))
			return nil
		},
		ReadContext:   func(context.Context, *schema.ResourceData, interface{}) diag.Diagnostics { return nil },
		UpdateContext: func(context.Context, *schema.ResourceData, interface{}) diag.Diagnostics { return nil },
		DeleteContext: func(context.Context, *schema.ResourceData, interface{}) diag.Diagnostics { return nil },
	}
}
